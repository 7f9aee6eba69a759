// The Debian package as a shop gets it: cpack builds it into a temporary folder, dpkg-deb unpacks it into
// a scratch root, and the checks read what landed there (the udev rule is read and matched against
// simulated devices: a test machine has no USB serial adapter to plug in), ask dpkg which packages own
// what the program needs, and start the program from the scratch root.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

const QString kAppId = QStringLiteral(KASSA_APP_ID);
const QString kProgram = QStringLiteral("kelbora-kassa");

struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    [[nodiscard]] bool ok() const { return finished && exitCode == 0; }
    [[nodiscard]] QByteArray describe() const
    {
        return (finished ? "exit code " + QByteArray::number(exitCode) : QByteArray("did not finish in time"))
            + "\n--- stdout\n" + out + "\n--- stderr\n" + err;
    }
};

// Every program the test starts has a deadline; one that overruns is killed and reported as such.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), const QString &workDir = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start();
    Run result;
    if (!process.waitForStarted(timeoutMs)) {
        result.err = (program + QStringLiteral(": ") + process.errorString()).toUtf8();
        return result;
    }
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The environment of a shop's desktop: nothing that points Qt at libraries, plugins or QML of a build.
QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH",
             "QML2_IMPORT_PATH", "KASSA_REPORT_FIRST_FRAME" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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

// A device as udev sees it when the kernel announces it: its own name and subsystem, and the subsystems
// of its parents from the nearest up.
struct SimulatedDevice {
    QString kernel;
    QString subsystem;
    QStringList parentSubsystems;
};

// udev's patterns: shell globs, several of them joined by "|".
bool udevPatternMatches(const QString &pattern, const QString &value)
{
    for (const QString &glob : pattern.split(QLatin1Char('|'))) {
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob)).match(value).hasMatch())
            return true;
    }
    return false;
}

// The tags a rules file adds to the device, reading the keys the till's rule may use. A key or operator
// outside them lands in *unread, so the reading never passes a rule it does not understand.
QStringList udevTags(const QString &rules, const SimulatedDevice &device, QStringList *unread)
{
    static const QRegularExpression pair(QStringLiteral("([A-Z]+)\\s*(==|!=|\\+=|=)\\s*\"([^\"]*)\"\\s*(,|$)"));
    QStringList tags;
    for (QString line : rules.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        bool matches = true;
        QStringList added;
        qsizetype at = 0;
        while (at < line.size()) {
            const QRegularExpressionMatch m
                = pair.match(line, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch()) {
                *unread << line.mid(at);
                return {};
            }
            at = m.capturedEnd();
            while (at < line.size() && line.at(at).isSpace())
                ++at;
            const QString key = m.captured(1);
            const QString op = m.captured(2);
            const QString value = m.captured(3);
            if (op == QLatin1String("==") || op == QLatin1String("!=")) {
                bool hit = false;
                if (key == QLatin1String("SUBSYSTEM"))
                    hit = udevPatternMatches(value, device.subsystem);
                else if (key == QLatin1String("KERNEL"))
                    hit = udevPatternMatches(value, device.kernel);
                else if (key == QLatin1String("SUBSYSTEMS"))
                    hit = std::any_of(device.parentSubsystems.begin(), device.parentSubsystems.end(),
                              [&](const QString &s) { return udevPatternMatches(value, s); })
                        || udevPatternMatches(value, device.subsystem);
                else
                    *unread << key;
                matches = matches && (op == QLatin1String("==") ? hit : !hit);
            } else if (key == QLatin1String("TAG") && op == QLatin1String("+=")) {
                added << value;
            } else {
                *unread << key + op;
            }
        }
        if (matches)
            tags << added;
    }
    return tags;
}

} // namespace

Q_DECLARE_METATYPE(SimulatedDevice)

class PackageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void holdsTheTillsFilesOnly();
    void icons_data();
    void icons();
    void desktopEntry();
    void softwareCentreMetadata();
    void udevRuleGivesTheSeatUsbSerialAdapters_data();
    void udevRuleGivesTheSeatUsbSerialAdapters();
    void controlFields_data();
    void controlFields();
    void dependsCovers_data();
    void dependsCovers();
    void printsItsVersionFromTheScratchRoot();
    void showsTheLoginScreenFromTheScratchRoot();

private:
    [[nodiscard]] QString installed(const QString &path) const { return m_root + QLatin1Char('/') + path; }
    void collectNeeds();

    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;
    QString m_architecture;
    QHash<QString, QString> m_fields;
    QSet<QString> m_depends;
    QList<std::pair<QString, QString>> m_needs; // why, file on this machine
    QHash<QString, QString> m_owners; // file -> installed package owning it
};

void PackageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString cpack = qEnvironmentVariable("KASSA_CPACK");
    const QString config = qEnvironmentVariable("KASSA_CPACK_CONFIG");
    QVERIFY2(!cpack.isEmpty() && QFileInfo::exists(config), "run through ctest: KASSA_CPACK and KASSA_CPACK_CONFIG");

    const Run architecture = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") });
    QVERIFY2(architecture.ok(), architecture.describe().constData());
    m_architecture = QString::fromUtf8(architecture.out).trimmed();

    // The package goes to a folder of the test's own; the build folder's package is left as it is.
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const Run packing = run(cpack,
        { QStringLiteral("--config"), config, QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out },
        240000);
    QVERIFY2(packing.ok(), packing.describe().constData());
    const QStringList debs = QDir(out).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    QCOMPARE(debs,
        QStringList {
            QStringLiteral("kelbora-kassa_%1_%2.deb").arg(QStringLiteral(KASSA_EXPECTED_VERSION), m_architecture) });
    m_deb = QDir(out).filePath(debs.first());

    m_root = m_dir.filePath(QStringLiteral("root"));
    const Run unpacking = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), m_deb, m_root });
    QVERIFY2(unpacking.ok(), unpacking.describe().constData());

    const Run fields = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb });
    QVERIFY2(fields.ok(), fields.describe().constData());
    QString last;
    for (const QString &line : QString::fromUtf8(fields.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char(' '))) {
            m_fields[last] += QLatin1Char('\n') + line;
        } else {
            last = line.section(QLatin1Char(':'), 0, 0);
            m_fields.insert(last, line.section(QLatin1Char(':'), 1).trimmed());
        }
    }
    m_depends = packageNames(m_fields.value(QStringLiteral("Depends")));
    collectNeeds();
}

void PackageTest::holdsTheTillsFilesOnly()
{
    // The program with what the desktop shows of it and its notes; no simulator, sample or benchmark.
    const QString icon = QStringLiteral("./usr/share/icons/hicolor/%1/apps/") + kAppId;
    const QHash<QString, QString> expected {
        { QStringLiteral("./usr/bin/kelbora-kassa"), QStringLiteral("-rwxr-xr-x") },
        { QStringLiteral("./usr/share/applications/%1.desktop").arg(kAppId), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/metainfo/%1.metainfo.xml").arg(kAppId), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/lib/udev/rules.d/70-kelbora-kassa.rules"), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/doc/kelbora-kassa/README"), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/doc/kelbora-kassa/copyright"), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/doc/kelbora-kassa/changelog.gz"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("32x32")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("48x48")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("64x64")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("128x128")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("256x256")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("scalable")) + QStringLiteral(".svg"), QStringLiteral("-rw-r--r--") },
    };

    const Run contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), m_deb });
    QVERIFY2(contents.ok(), contents.describe().constData());
    QHash<QString, QString> files;
    for (const QString &line : QString::fromUtf8(contents.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // mode owner size date time path
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(parts.size() == 6, qPrintable(line));
        QVERIFY2(parts[1] == QLatin1String("root/root"), qPrintable(line));
        if (parts[0].startsWith(QLatin1Char('d')))
            QVERIFY2(parts[0] == QLatin1String("drwxr-xr-x"), qPrintable(line));
        else
            files.insert(parts[5], parts[0]);
    }
    QStringList extra;
    QStringList missing;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!expected.contains(it.key()))
            extra << it.key();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!files.contains(it.key()))
            missing << it.key();
    QVERIFY2(extra.isEmpty() && missing.isEmpty(),
        qPrintable(QStringLiteral("not meant for the package: %1; missing: %2")
                       .arg(extra.join(QLatin1Char(' ')), missing.join(QLatin1Char(' ')))));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(files.value(it.key()) == it.value(), qPrintable(it.key() + QLatin1Char(' ') + files.value(it.key())));
}

void PackageTest::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : { 32, 48, 64, 128, 256 })
        QTest::addRow("%dx%d", size, size) << size;
}

void PackageTest::icons()
{
    QFETCH(int, size);
    const QImage image(installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId)));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    // The drawing itself, not an empty canvas: a rounded tile, so the corner is clear and the middle is not.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

void PackageTest::desktopEntry()
{
    const QString path = installed(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId));
    const Run validation = run(QStringLiteral("desktop-file-validate"), { path });
    QVERIFY2(validation.finished, "desktop-file-validate (desktop-file-utils) is needed: ./scripts/deps.sh");
    QVERIFY2(
        validation.ok() && validation.out.isEmpty() && validation.err.isEmpty(), validation.describe().constData());

    QHash<QString, QString> keys;
    for (const QString &line : readText(path).split(QLatin1Char('\n')))
        keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Kelbora Касса"));
    // The entry starts the packaged program and shows the packaged icon.
    const QString exec = keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    QCOMPARE(exec, kProgram);
    QVERIFY(QFileInfo(installed(QStringLiteral("usr/bin/") + exec)).isExecutable());
    QCOMPARE(keys.value(QStringLiteral("Icon")), kAppId);
}

void PackageTest::softwareCentreMetadata()
{
    const QString path = installed(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId));
    // Strict: a warning fails as an error would. No network: the screenshot's address is not fetched.
    const Run validation = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"), path });
    QVERIFY2(validation.finished, "appstreamcli (appstream) is needed: ./scripts/deps.sh");
    QVERIFY2(validation.ok(), validation.describe().constData());
    // The tree as installed: the metadata names a desktop entry and icon the package really holds.
    const Run tree = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QStringLiteral("--strict"), m_root });
    QVERIFY2(tree.ok(), tree.describe().constData());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QHash<QString, QString> texts; // element (with its language) -> text
    QStringList releases;
    QString screenshotImage;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        if (name == QLatin1String("release"))
            releases << xml.attributes().value(QStringLiteral("version")).toString();
        else if (name == QLatin1String("image") && screenshotImage.isEmpty())
            screenshotImage = xml.readElementText();
        else if (QStringList { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("summary"),
                     QStringLiteral("launchable") }
                     .contains(name))
            texts.insert(lang.isEmpty() ? name : name + QLatin1Char('.') + lang, xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(texts.value(QStringLiteral("id")), kAppId);
    QCOMPARE(texts.value(QStringLiteral("launchable")), kAppId + QStringLiteral(".desktop"));
    QCOMPARE(texts.value(QStringLiteral("name")), QStringLiteral("Kelbora Касса"));
    for (const char *lang : { "ru", "kk" })
        QVERIFY2(!texts.value(QStringLiteral("summary.") + QLatin1String(lang)).isEmpty(), lang);
    // The newest release is the packaged one.
    QVERIFY(!releases.isEmpty());
    QCOMPARE(releases.first(), QStringLiteral(KASSA_EXPECTED_VERSION));
    QVERIFY2(screenshotImage.startsWith(QLatin1String("https://")), qPrintable(screenshotImage));
}

void PackageTest::udevRuleGivesTheSeatUsbSerialAdapters_data()
{
    QTest::addColumn<SimulatedDevice>("device");
    QTest::addColumn<bool>("seatGetsIt");
    const QStringList usbChain { QStringLiteral("usb"), QStringLiteral("usb"), QStringLiteral("pci") };
    QTest::newRow("FTDI, CH340 or PL2303 adapter (usb-serial)") << SimulatedDevice { QStringLiteral("ttyUSB0"),
        QStringLiteral("tty"), QStringList { QStringLiteral("usb-serial") } + usbChain }
                                                                << true;
    QTest::newRow("second adapter") << SimulatedDevice { QStringLiteral("ttyUSB12"), QStringLiteral("tty"),
        QStringList { QStringLiteral("usb-serial") } + usbChain }
                                    << true;
    QTest::newRow("display with its own USB (CDC ACM)")
        << SimulatedDevice { QStringLiteral("ttyACM0"), QStringLiteral("tty"), usbChain } << true;
    QTest::newRow("COM port on the board") << SimulatedDevice { QStringLiteral("ttyS0"), QStringLiteral("tty"),
        { QStringLiteral("serial-base"), QStringLiteral("pnp") } }
                                           << false;
    QTest::newRow("virtual console") << SimulatedDevice { QStringLiteral("tty1"), QStringLiteral("tty"), {} } << false;
    QTest::newRow("USB printer node") << SimulatedDevice { QStringLiteral("lp0"), QStringLiteral("usbmisc"), usbChain }
                                      << false;
    QTest::newRow("the USB device itself")
        << SimulatedDevice { QStringLiteral("1-1"), QStringLiteral("usb"), { QStringLiteral("usb") } } << false;
}

void PackageTest::udevRuleGivesTheSeatUsbSerialAdapters()
{
    QFETCH(SimulatedDevice, device);
    QFETCH(bool, seatGetsIt);
    const QString path = installed(QStringLiteral("usr/lib/udev/rules.d/70-kelbora-kassa.rules"));
    const QString rules = readText(path);
    QVERIFY(!rules.isEmpty());
    // logind hands "uaccess" devices to the seat's user in 73-seat-late.rules, after 71-seat.rules has
    // marked them as the seat's: a rule sorted after either tags too late.
    const QString name = QFileInfo(path).fileName();
    QVERIFY2(name < QLatin1String("71-seat.rules") && name < QLatin1String("73-seat-late.rules"), qPrintable(name));
    QStringList unread;
    const QStringList tags = udevTags(rules, device, &unread);
    QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("not understood: ") + unread.join(QLatin1String("; "))));
    QCOMPARE(tags.contains(QStringLiteral("uaccess")), seatGetsIt);
}

void PackageTest::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // empty: any value will do
    QTest::newRow("Package") << QStringLiteral("Package") << kProgram;
    QTest::newRow("Version") << QStringLiteral("Version") << QStringLiteral(KASSA_EXPECTED_VERSION);
    QTest::newRow("Architecture") << QStringLiteral("Architecture") << m_architecture;
    for (const char *field : { "Maintainer", "Section", "Priority", "Description", "Depends" })
        QTest::newRow(field) << QString::fromLatin1(field) << QString();
}

void PackageTest::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QVERIFY2(m_fields.contains(field), qPrintable(field + QStringLiteral(" is missing")));
    if (expected.isEmpty())
        QVERIFY(!m_fields.value(field).trimmed().isEmpty());
    else
        QCOMPARE(m_fields.value(field), expected);
}

// What the program needs from the system, each as a file on this machine whose package must be in Depends.
void PackageTest::collectNeeds()
{
    QList<std::pair<QString, QString>> &needs = m_needs;

    // Every library the program links, where the loader finds it.
    const QString program = installed(QStringLiteral("usr/bin/kelbora-kassa"));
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

void PackageTest::dependsCovers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("owner");
    for (const auto &[why, path] : m_needs)
        QTest::newRow(qPrintable(why)) << path << m_owners.value(path);
}

void PackageTest::dependsCovers()
{
    QFETCH(QString, path);
    QFETCH(QString, owner);
    QVERIFY2(!owner.isEmpty(), qPrintable(QStringLiteral("no installed package owns ") + path));
    QVERIFY2(m_depends.contains(owner),
        qPrintable(owner + QStringLiteral(" (") + path + QStringLiteral(") is not in Depends: ")
            + m_fields.value(QStringLiteral("Depends"))));
}

void PackageTest::printsItsVersionFromTheScratchRoot()
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const Run version = run(installed(QStringLiteral("usr/bin/kelbora-kassa")), { QStringLiteral("--version") }, 20000,
        plainEnvironment(), elsewhere);
    QVERIFY2(version.ok(), version.describe().constData());
    QCOMPARE(QString::fromUtf8(version.out), QStringLiteral("Kelbora Касса " KASSA_EXPECTED_VERSION "\n"));
}

void PackageTest::showsTheLoginScreenFromTheScratchRoot()
{
    // The screens, images and font come from inside the program: started from another folder in demo
    // mode, it reaches its login screen's first frame (and then ends itself, as asked).
    QProcessEnvironment environment = plainEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KASSA_REPORT_FIRST_FRAME"), QStringLiteral("login"));
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const Run till = run(installed(QStringLiteral("usr/bin/kelbora-kassa")),
        { QStringLiteral("--demo"), QStringLiteral("--data-dir"), m_dir.filePath(QStringLiteral("data")) }, 60000,
        environment, elsewhere);
    QVERIFY2(till.ok() && till.out.startsWith("first-frame login "), till.describe().constData());
}

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
