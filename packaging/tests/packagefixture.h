#pragma once

// What both package tests start from: cpack builds the Debian package into a temporary folder of the
// test's own (the build folder's package is left as it is), dpkg-deb unpacks it into a scratch root and
// reads its control fields. Every program a test starts goes through run(), with a deadline.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kassa::test {

inline const QString kAppId = QStringLiteral(KASSA_APP_ID);
inline const QString kProgram = QStringLiteral("kelbora-kassa");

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
inline Run run(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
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

inline QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The package as built and unpacked for one test run.
struct BuiltPackage {
    QTemporaryDir dir;
    QString deb;
    QString root;
    QString architecture;
    QHash<QString, QString> fields; // control fields

    [[nodiscard]] QString installed(const QString &path) const { return root + QLatin1Char('/') + path; }

    // Builds, unpacks and reads the fields; a step that fails fails the calling test function
    // (QTest::currentTestFailed() tells).
    void build()
    {
        QVERIFY(dir.isValid());
        const QString cpack = qEnvironmentVariable("KASSA_CPACK");
        const QString config = qEnvironmentVariable("KASSA_CPACK_CONFIG");
        QVERIFY2(
            !cpack.isEmpty() && QFileInfo::exists(config), "run through ctest: KASSA_CPACK and KASSA_CPACK_CONFIG");

        const Run dpkgArchitecture = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") });
        QVERIFY2(dpkgArchitecture.ok(), dpkgArchitecture.describe().constData());
        architecture = QString::fromUtf8(dpkgArchitecture.out).trimmed();

        // The package goes to a folder of the test's own; the build folder's package is left as it is.
        const QString out = dir.filePath(QStringLiteral("out"));
        const Run packing = run(cpack,
            { QStringLiteral("--config"), config, QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                out },
            240000);
        QVERIFY2(packing.ok(), packing.describe().constData());
        const QStringList debs = QDir(out).entryList({ QStringLiteral("*.deb") }, QDir::Files);
        QCOMPARE(debs,
            QStringList {
                QStringLiteral("kelbora-kassa_%1_%2.deb").arg(QStringLiteral(KASSA_EXPECTED_VERSION), architecture) });
        deb = QDir(out).filePath(debs.first());

        root = dir.filePath(QStringLiteral("root"));
        const Run unpacking = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), deb, root });
        QVERIFY2(unpacking.ok(), unpacking.describe().constData());

        const Run control = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb });
        QVERIFY2(control.ok(), control.describe().constData());
        QString last;
        for (const QString &line : QString::fromUtf8(control.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1Char(' '))) {
                fields[last] += QLatin1Char('\n') + line;
            } else {
                last = line.section(QLatin1Char(':'), 0, 0);
                fields.insert(last, line.section(QLatin1Char(':'), 1).trimmed());
            }
        }
    }
};

} // namespace kassa::test
