// The autostart entry in a user's configuration folder that the test makes ($XDG_CONFIG_HOME), checked
// by the desktop's own validator.
#include "app/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// Gives an empty string both for a file that cannot be opened and for an empty one.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // On failure QVERIFY records it and returns from the enclosing function, so this helper has to
    // return void. mkpath also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test calls init() before each test function and each data row, so every case starts with its
// own empty configuration folder and no entry left by another.
class TestAutostart : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // The "config" part must match the folder that init() puts into XDG_CONFIG_HOME.
    QString entry() const { return m_home->filePath(QStringLiteral("config/autostart/kz.kelbora.kassa.desktop")); }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder from
        // disk.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // The folder does not exist yet, as on a fresh account.
        qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")).toUtf8());
    }

    void writtenWhereTheDesktopLooksAndRemoved()
    {
        QCOMPARE(Autostart::entryPath(), entry());
        QVERIFY(!Autostart::isOn());
        QString error;
        QVERIFY2(Autostart::setOn(true, &error), qPrintable(error));
        QVERIFY(Autostart::isOn());

        const Run validation = validate(entry());
        QVERIFY2(validation.ok, validation.output.constData());
        // Splitting into lines makes contains() match a whole line: "Exec=kelbora-kassa --x" would
        // not pass for "Exec=kelbora-kassa".
        const QStringList lines = readAll(entry()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Exec=kelbora-kassa")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));

        // Writing again leaves one entry as it was; removing twice is no failure.
        QVERIFY(Autostart::setOn(true, &error));
        // Comparing the whole listing also catches a second visible file left beside the entry
        // under another name.
        QCOMPARE(QDir(QFileInfo(entry()).path()).entryList(QDir::Files), QStringList { QFileInfo(entry()).fileName() });
        QVERIFY(Autostart::setOn(false, &error));
        QVERIFY(!QFile::exists(entry()));
        QVERIFY(!Autostart::isOn());
        QVERIFY(Autostart::setOn(false, &error));
    }

    void sessionSettingsCanSwitchItOff_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("hidden") << QByteArray("Hidden=true");
        QTest::newRow("GNOME switch") << QByteArray("X-GNOME-Autostart-enabled=false");
    }

    void sessionSettingsCanSwitchItOff()
    {
        QFETCH(QByteArray, line);
        QString error;
        QVERIFY(Autostart::setOn(true, &error));
        // The enabled line is taken out first so that the GNOME row does not give the same key two
        // values.
        writeAll(entry(), Autostart::entryText().replace("X-GNOME-Autostart-enabled=true\n", "") + line + '\n');
        QVERIFY(!Autostart::isOn());
        // Switching it on in the till writes the till's own entry again.
        QVERIFY(Autostart::setOn(true, &error));
        QVERIFY(Autostart::isOn());
        QVERIFY(!readAll(entry()).contains(QString::fromLatin1(line)));
    }

    // writeAll() makes "config" a folder and "autostart" a plain file, so the entry's parent
    // cannot be a folder, whatever rights the user running the test has.
    void aFolderThatCannotBeMadeIsReported()
    {
        // A file where the autostart folder should be.
        writeAll(m_home->filePath(QStringLiteral("config/autostart")), "not a folder");
        QString error;
        QVERIFY(!Autostart::setOn(true, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!Autostart::isOn());
    }

private:
    struct Run {
        bool ok = false;
        QByteArray output;
    };
    static Run validate(const QString &path)
    {
        QProcess process;
        process.start(QStringLiteral("desktop-file-validate"), { path });
        // False when the program could not be started as well as after 20 seconds, so both give
        // this message.
        if (!process.waitForFinished(20000))
            return { false, "desktop-file-validate (desktop-file-utils) is needed: ./scripts/deps.sh" };
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        // Any output counts as a failure: a warning with exit code 0 still gives ok = false, and
        // the caller prints the text.
        return { process.exitCode() == 0 && output.isEmpty(), output };
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
