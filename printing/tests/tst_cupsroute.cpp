// The "system" route against a real CUPS server: the test starts a private cupsd on 127.0.0.1 with
// raw queues writing to files in a temporary folder, and points libcups at it. Skipped where cupsd
// is missing or cannot run (it needs root for its file device).
#include "printing/printservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <unistd.h>

using namespace kassa;

// All tests share one server and its spool. initTestCase starts cupsd and adds three queues, the
// tests print into them and read the jobs back with spooled, and cleanupTestCase stops the server.
// Jobs stay in the spool from one test to the next.
class TestCupsRoute : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the server is gone before its folder is
    // removed.
    QProcess m_cupsd;
    QString m_server;

    bool addQueue(const QString &name, const QString &description)
    {
        // The place of -E matters: after -p it enables the queue and lets it accept jobs, while
        // before -p it would ask for encryption.
        QStringList args { "-h", m_server, "-p", name, "-E", "-v", "file://" + m_dir.filePath(name + ".out") };
        if (!description.isEmpty())
            args << "-D" << description;
        // The file device writes as the unprivileged user CUPS runs jobs as.
        QFile out(m_dir.filePath(name + ".out"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
        return QProcess::execute("lpadmin", args) == 0;
    }

    // The bytes of the queue's last job as CUPS spooled them (kept with PreserveJobFiles), or empty
    // when the queue has no job. The file device itself may not run in a container, so the spool
    // is what shows that the job reached the right queue untouched.
    QByteArray spooled(const QString &queue)
    {
        QProcess lpstat;
        // By default lpstat lists only unfinished jobs; -W all also finds one that has already
        // completed.
        lpstat.start("lpstat", { "-h", m_server, "-W", "all", "-o", queue });
        lpstat.waitForFinished(5000);
        const QString jobs = QString::fromUtf8(lpstat.readAllStandardOutput());
        // Takes the number that ends a job name: from "kassa_first-12 " it captures 12. The
        // highest number is the newest job, whatever the order of the list.
        static const QRegularExpression id(QStringLiteral("-(\\d+)\\s"));
        QRegularExpressionMatchIterator it = id.globalMatch(jobs);
        int job = 0;
        while (it.hasNext())
            job = std::max(job, it.next().captured(1).toInt());
        // CUPS numbers jobs from 1, so 0 means that nothing matched.
        if (job == 0)
            return {};
        // CUPS names a spooled document by the job number padded to five digits and the document
        // number: job 12 gives d00012-001.
        QFile file(m_dir.filePath(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QLatin1Char('0'))));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0 || QStandardPathsFindCupsd().isEmpty())
            QSKIP("needs root and cupsd (apt-get install cups); scripts/test.sh runs as root in CI");
        // Port 0 lets the system pick a free port. The probe must be closed before cupsd starts,
        // or cupsd could not listen there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        m_server = QStringLiteral("127.0.0.1:%1").arg(port);
        // QTemporaryDir makes its folder for the owner alone; the unprivileged CUPS user has to
        // pass through it to reach the spool and the output files.
        QFile::setPermissions(m_dir.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        for (const char *sub : { "spool", "spool/tmp", "cache", "state", "log", "ppd" })
            QDir().mkpath(m_dir.filePath(sub));
        QFile conf(m_dir.filePath("cupsd.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // spooled depends on PreserveJobFiles, as finished jobs would otherwise lose their files.
        // The open locations and the policy without authentication let lpadmin add queues with no
        // password.
        conf.write(QStringLiteral("Listen %1\nPreserveJobFiles Yes\nBrowsing No\nLogLevel warn\nWebInterface No\n"
                                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                  "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                                  "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                       .arg(m_server)
                       .toUtf8());
        conf.close();
        QFile files(m_dir.filePath("cups-files.conf"));
        QVERIFY(files.open(QIODevice::WriteOnly));
        // Spool, cache, state and logs all go into the temporary folder, apart from those of an
        // installed CUPS. FileDevice permits the file: addresses that addQueue uses.
        files.write(QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                                   "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                   "PageLog %1/log/page_log\nFileDevice Yes\n")
                        .arg(m_dir.path())
                        .toUtf8());
        files.close();
        // With -f cupsd stays in the foreground, so m_cupsd is the server process itself and its
        // state and terminate() apply to the server.
        m_cupsd.start(QStandardPathsFindCupsd(), { "-f", "-c", conf.fileName(), "-s", files.fileName() });
        QVERIFY(m_cupsd.waitForStarted(3000));
        // libcups in this process takes its server from this variable, so it is set before the
        // first printing call.
        qputenv("CUPS_SERVER", m_server.toUtf8());
        QElapsedTimer clock;
        clock.start();
        bool up = false;
        // Waits until the port accepts a connection, for about 10 s at most, and gives up early if
        // cupsd exits.
        while (!up && clock.elapsed() < 10000 && m_cupsd.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            up = socket.waitForConnected(200);
            if (!up)
                QThread::msleep(100);
        }
        if (!up)
            QSKIP(qPrintable("the private cupsd did not start here: " + m_cupsd.readAllStandardError()));
        // Two queues share a description, the second with spaces around it, and the third has
        // none; the tests below rely on this order and these names.
        QVERIFY(addQueue("kassa_first", "Чековый принтер"));
        QVERIFY(addQueue("kassa_second", "  Чековый принтер  "));
        QVERIFY(addQueue("kassa_plain", ""));
    }

    void cleanupTestCase()
    {
        // cupsd may never have been started, or may have ended by itself.
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            m_cupsd.waitForFinished(5000);
        }
    }

    void listsDescriptionsInCupsOrder()
    {
        const QStringList names = listSystemPrinters();
        // count compares whole strings, so 2 is reached only if the padded description is listed
        // without its spaces.
        QCOMPARE(names.count("Чековый принтер"), 2);
        QVERIFY(names.contains(QString()) || names.contains("kassa_plain")); // no description set
    }

    void descriptionMatchGoesToTheFirstQueue()
    {
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end: 2 + 10 + 2 = 14.
        const QByteArray data("\x1B\x40raw bytes \x00\xFF", 14);
        QCOMPARE(printToSystem("Чековый принтер", data), std::nullopt);
        QCOMPARE(spooled("kassa_first"), data);
        QVERIFY(!QFile::exists(m_dir.filePath("kassa_second.out"))
            || QFile(m_dir.filePath("kassa_second.out")).size() == 0);
    }

    void queueNameMatches()
    {
        // The second queue's description leads to the first queue, so its own name is what selects
        // it here.
        QCOMPARE(printToSystem("kassa_second", "second"), std::nullopt);
        QCOMPARE(spooled("kassa_second"), QByteArray("second"));
    }

    void unknownQueue()
    {
        QCOMPARE(printToSystem("Нет такого", "x"), QString("Принтер «Нет такого» не найден в системе"));
    }

private:
    static QString QStandardPathsFindCupsd()
    {
        // The first existing path wins; an empty result makes initTestCase skip.
        for (const char *path : { "/usr/sbin/cupsd", "/sbin/cupsd" })
            if (QFile::exists(path))
                return path;
        return {};
    }
};

QTEST_GUILESS_MAIN(TestCupsRoute)
#include "tst_cupsroute.moc"
