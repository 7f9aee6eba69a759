// The Debian package on a shop's machine: cpack builds it into a temporary folder and dpkg-deb unpacks
// it into a scratch root; dpkg is asked which installed packages own what the program needs (the
// libraries it links, the QML modules its screens import, what it loads by name), each of which must be
// in Depends, and the program is started from the scratch root with nothing pointing at the build.
#include "packaging/tests/packagefixture.h"

#include <QDirIterator>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

using namespace kassa::test;

namespace {

// The environment of a shop's desktop: nothing that points Qt at libraries, plugins or QML of a build.
QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH",
             "QML2_IMPORT_PATH", "KASSA_REPORT_FIRST_FRAME" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Package names of a Depends field: alternatives count, versions and architecture qualifiers do not.
QSet<QString> packageNames(const QString &field)
{
    QSet<QString> names;
    static const QRegularExpression separators(QStringLiteral("[,|]"));
    for (const QString &entry : field.split(separators, Qt::SkipEmptyParts)) {
        QString name = entry.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('('), 0, 0);
        names.insert(name.section(QLatin1Char(':'), 0, 0));
    }
    return names;
}

// The installed package owning each file, by dpkg's own records. dpkg knows a file by the path its package
// ships, which on a merged /usr can differ from the one the loader found, so each spelling is asked.
QHash<QString, QString> owners(const QStringList &paths)
{
    auto spellings = [](const QString &path) {
        QStringList all { path };
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != path)
            all << canonical;
        for (const QString &p : QStringList(all)) {
            if (p.startsWith(QLatin1String("/usr/")))
                all << p.mid(4);
            else
                all << QStringLiteral("/usr") + p;
        }
        return all;
    };
    QStringList asked;
    for (const QString &path : paths)
        asked << spellings(path);
    asked.removeDuplicates();
    // dpkg-query answers for the paths it knows and complains about the others.
    const Run answer = run(QStringLiteral("dpkg-query"), QStringList { QStringLiteral("-S") } + asked);
    QHash<QString, QString> byPath;
    for (const QByteArray &line : answer.out.split('\n')) {
        const int colon = line.indexOf(": /");
        if (colon < 0)
            continue;
        const QString package = QString::fromUtf8(line.left(colon)).section(QLatin1Char(','), 0, 0).trimmed();
        byPath.insert(QString::fromUtf8(line.mid(colon + 2)).trimmed(), package.section(QLatin1Char(':'), 0, 0));
    }
    QHash<QString, QString> result;
    for (const QString &path : paths) {
        for (const QString &spelling : spellings(path)) {
            if (byPath.contains(spelling)) {
                result.insert(path, byPath.value(spelling));
                break;
            }
        }
    }
    return result;
}

// Module names of `import` and `depends` lines, leaving out optional ones and imports of folders.
QStringList importedModules(const QString &text)
{
    static const QRegularExpression line(QStringLiteral("^\\s*(optional\\s+)?(?:import|depends)\\s+([A-Za-z_][\\w.]*)"),
        QRegularExpression::MultilineOption);
    QStringList modules;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1).isEmpty())
            modules << match.captured(2);
    }
    return modules;
}

// The QML modules the screens need at run time: what they import, what those modules import in turn in
// their qmldir, and what the QML files of the types the screens use import (the Basic style's controls
// import the templates; its other files, for types the screens never use, may import modules that are
// not needed). The program's own modules are compiled into it. A module not installed lands in *missing.
QHash<QString, QString> qmlModulesOfTheScreens(const QString &sourceDir, QStringList *missing)
{
    static const QRegularExpression typeUse(QStringLiteral("\\b([A-Z]\\w*)\\s*\\{"));
    QStringList queue;
    QSet<QString> usedTypes;
    for (QDirIterator it(sourceDir, { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString text = readText(it.next());
        queue << importedModules(text);
        for (auto use = typeUse.globalMatch(text); use.hasNext();)
            usedTypes.insert(use.next().captured(1));
    }
    const QString qmlRoot = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    QHash<QString, QString> qmldirs;
    QSet<QString> seen;
    while (!queue.isEmpty()) {
        const QString uri = queue.takeFirst();
        if (seen.contains(uri) || uri.startsWith(QLatin1String("Kassa.")))
            continue;
        seen.insert(uri);
        const QString dir = qmlRoot + QLatin1Char('/') + QString(uri).replace(QLatin1Char('.'), QLatin1Char('/'));
        const QString qmldir = dir + QStringLiteral("/qmldir");
        if (!QFileInfo::exists(qmldir)) {
            *missing << uri;
            continue;
        }
        qmldirs.insert(uri, qmldir);
        queue << importedModules(readText(qmldir));
        for (const QFileInfo &file : QDir(dir).entryInfoList({ QStringLiteral("*.qml") }, QDir::Files)) {
            if (usedTypes.contains(file.baseName()))
                queue << importedModules(readText(file.filePath()));
        }
    }
    return qmldirs;
}

} // namespace

class PackageRunsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dependsCovers_data();
    void dependsCovers();
    void printsItsVersionFromTheScratchRoot();
    void showsTheLoginScreenFromTheScratchRoot();

private:
    void collectNeeds();

    BuiltPackage m_package;
    QSet<QString> m_depends;
    QList<std::pair<QString, QString>> m_needs; // why, file on this machine
    QHash<QString, QString> m_owners; // file -> installed package owning it
};

void PackageRunsTest::initTestCase()
{
    m_package.build();
    if (QTest::currentTestFailed())
        return;
    m_depends = packageNames(m_package.fields.value(QStringLiteral("Depends")));
    collectNeeds();
}

// What the program needs from the system, each as a file on this machine whose package must be in Depends.
void PackageRunsTest::collectNeeds()
{
    QList<std::pair<QString, QString>> &needs = m_needs;

    // Every library the program links, where the loader finds it.
    const QString program = m_package.installed(QStringLiteral("usr/bin/kelbora-kassa"));
    const Run dynamic = run(QStringLiteral("readelf"), { QStringLiteral("-d"), program });
    QVERIFY2(dynamic.ok(), dynamic.describe().constData());
    const Run loader = run(QStringLiteral("ldd"), { program });
    QVERIFY2(loader.ok(), loader.describe().constData());
    QHash<QString, QString> found; // file name -> path
    static const QRegularExpression lddLine(QStringLiteral("^\\s*(\\S+)(?: => (\\S+))?"));
    for (const QString &line : QString::fromUtf8(loader.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = lddLine.match(line);
        const QString path = match.captured(2).isEmpty() ? match.captured(1) : match.captured(2);
        found.insert(QFileInfo(match.captured(1)).fileName(), path);
    }
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[(.+)\\]"));
    for (auto it = needed.globalMatch(QString::fromUtf8(dynamic.out)); it.hasNext();) {
        const QString library = it.next().captured(1);
        QVERIFY2(found.value(library).startsWith(QLatin1Char('/')), qPrintable(library + QStringLiteral(" not found")));
        needs.append({ QStringLiteral("links ") + library, found.value(library) });
    }

    // Every QML module the screens need.
    QStringList missing;
    const QHash<QString, QString> modules = qmlModulesOfTheScreens(qEnvironmentVariable("KASSA_QML_SOURCES"), &missing);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not installed here: ") + missing.join(QLatin1Char(' '))));
    QVERIFY(modules.contains(QStringLiteral("QtQuick")));
    for (auto it = modules.cbegin(); it != modules.cend(); ++it)
        needs.append({ QStringLiteral("imports ") + it.key(), it.value() });

    // What is loaded by name at run time.
    needs.append({ QStringLiteral("opens the store with the SQLite driver"),
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers/libqsqlite.so") });
    needs.append({ QStringLiteral("keeps tokens through libsecret"),
        QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libsecret-1.so.0") });
    needs.append({ QStringLiteral("falls back to the system's DejaVu Sans"),
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") });

    QStringList paths;
    for (const auto &[why, path] : needs)
        paths << path;
    m_owners = owners(paths);
}

void PackageRunsTest::dependsCovers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("owner");
    for (const auto &[why, path] : m_needs)
        QTest::newRow(qPrintable(why)) << path << m_owners.value(path);
}

void PackageRunsTest::dependsCovers()
{
    QFETCH(QString, path);
    QFETCH(QString, owner);
    QVERIFY2(!owner.isEmpty(), qPrintable(QStringLiteral("no installed package owns ") + path));
    QVERIFY2(m_depends.contains(owner),
        qPrintable(owner + QStringLiteral(" (") + path + QStringLiteral(") is not in Depends: ")
            + m_package.fields.value(QStringLiteral("Depends"))));
}

void PackageRunsTest::printsItsVersionFromTheScratchRoot()
{
    const QString elsewhere = m_package.dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const Run version = run(m_package.installed(QStringLiteral("usr/bin/kelbora-kassa")),
        { QStringLiteral("--version") }, 20000, plainEnvironment(), elsewhere);
    QVERIFY2(version.ok(), version.describe().constData());
    QCOMPARE(QString::fromUtf8(version.out), QStringLiteral("Kelbora Касса " KASSA_EXPECTED_VERSION "\n"));
}

void PackageRunsTest::showsTheLoginScreenFromTheScratchRoot()
{
    // The screens, images and font come from inside the program: started from another folder in demo
    // mode, it reaches its login screen's first frame (and then ends itself, as asked).
    QProcessEnvironment environment = plainEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KASSA_REPORT_FIRST_FRAME"), QStringLiteral("login"));
    const QString elsewhere = m_package.dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const Run till = run(m_package.installed(QStringLiteral("usr/bin/kelbora-kassa")),
        { QStringLiteral("--demo"), QStringLiteral("--data-dir"), m_package.dir.filePath(QStringLiteral("data")) },
        60000, environment, elsewhere);
    QVERIFY2(till.ok() && till.out.startsWith("first-frame login "), till.describe().constData());
}

QTEST_GUILESS_MAIN(PackageRunsTest)
#include "tst_packageruns.moc"
