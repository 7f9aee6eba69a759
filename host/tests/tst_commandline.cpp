#include "host/commandline.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;
using Action = CommandLine::Action;

class TestCommandLine : public QObject {
    Q_OBJECT

    static QString program() { return qEnvironmentVariable("KASSA_PROGRAM"); }

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<bool>("demo");
        QTest::newRow("nothing runs the till") << QStringList {} << int(Action::RunTill) << "" << false;
        QTest::newRow("demo with data dir")
            << QStringList { "--demo", "--data-dir", "/tmp/x" } << int(Action::RunTill) << "/tmp/x" << true;
        QTest::newRow("data dir with =") << QStringList { "--data-dir=/d" } << int(Action::RunTill) << "/d" << false;
        QTest::newRow("version wins") << QStringList { "--demo", "--version" } << int(Action::PrintVersion) << ""
                                      << true;
        QTest::newRow("help") << QStringList { "--help" } << int(Action::PrintHelp) << "" << false;
        QTest::newRow("unknown option") << QStringList { "--frobnicate" } << int(Action::Invalid) << "" << false;
        QTest::newRow("unknown command") << QStringList { "frobnicate" } << int(Action::Invalid) << "" << false;
        QTest::newRow("data dir without folder") << QStringList { "--data-dir" } << int(Action::Invalid) << "" << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QString, dataDir);
        QFETCH(bool, demo);
        const CommandLine cl = CommandLine::parse(args);
        QCOMPARE(int(cl.action), action);
        if (cl.action != Action::Invalid) {
            QCOMPARE(cl.dataDir, dataDir);
            QCOMPARE(cl.demo, demo);
        } else {
            QVERIFY(!cl.error.isEmpty());
        }
    }

    void fullScreenIsAnOptionOfTheRun()
    {
        QCOMPARE(CommandLine::parse({}).fullScreen, false);
        const CommandLine cl = CommandLine::parse({ "--full-screen", "--demo" });
        QCOMPARE(int(cl.action), int(Action::RunTill));
        QVERIFY(cl.fullScreen && cl.demo);
        QVERIFY(CommandLine::usage().contains("--full-screen"));
    }

    void programAnswers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        QTest::newRow("version") << QStringList { "--version" } << false << 0 << "Kelbora Касса 0.4.3"
                                 << "";
        QTest::newRow("help") << QStringList { "--help" } << false << 0 << "--data-dir DIR"
                              << "";
        QTest::newRow("unknown option") << QStringList { "--bogus" } << false << 2 << ""
                                        << "Usage: kelbora-kassa";
        QTest::newRow("no display") << QStringList { "--demo" } << false << 101 << ""
                                    << "xvfb-run";
    }
    void programAnswers()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QVERIFY2(!program().isEmpty(), "KASSA_PROGRAM is not set");
        QTemporaryDir dir;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (!display)
            env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(program(), args + QStringList { "--data-dir", dir.path() });
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(stdoutHas));
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(stderrHas));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
