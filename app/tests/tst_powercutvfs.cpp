// The crash test's power-cut layer itself: after every commit, what a power cut would leave on disk
// (the files as they are, opened through the plain unix layer) holds exactly what was synced, while
// the process goes on seeing everything it wrote, from every connection. WAL truncation and
// checkpoints are forced here, since the till's own settings seldom reach them.
#include "app/tests/crashdriver/powercutvfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace kassa;

namespace {

bool exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        qWarning() << sql << error;
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

// count(*) and max(id) of the table; -1 when the query fails, 0 rows when there is no table yet.
std::pair<qint64, qint64> rows(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*), coalesce(max(id), 0) FROM t", -1, &statement, nullptr) != SQLITE_OK)
        return { QByteArray(sqlite3_errmsg(db)).contains("no such table") ? 0 : -1, 0 };
    std::pair<qint64, qint64> result { -1, 0 };
    if (sqlite3_step(statement) == SQLITE_ROW)
        result = { sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1) };
    sqlite3_finalize(statement);
    return result;
}

QString integrity(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    QString answer;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return answer;
}

} // namespace

class TestPowerCutVfs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::PowerCutOptions options;
        options.entriesFile = m_dir.filePath("entries");
        QVERIFY(test::installPowerCutVfs(options));
    }

    void diskHoldsWhatWasSynced_data()
    {
        QTest::addColumn<QString>("synchronous");
        QTest::addColumn<QString>("checkpoint");
        // FULL syncs the WAL at every commit; NORMAL only when a checkpoint copies it into the
        // database. TRUNCATE cuts the WAL to nothing, RESTART starts it again from its beginning.
        QTest::newRow("FULL, WAL truncated") << "FULL"
                                             << "TRUNCATE";
        QTest::newRow("FULL, WAL restarted") << "FULL"
                                             << "RESTART";
        QTest::newRow("NORMAL, WAL truncated") << "NORMAL"
                                               << "TRUNCATE";
        QTest::newRow("NORMAL, WAL restarted") << "NORMAL"
                                               << "RESTART";
    }

    void diskHoldsWhatWasSynced()
    {
        QFETCH(QString, synchronous);
        QFETCH(QString, checkpoint);
        const QString folder = m_dir.filePath(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath("till.db");
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QVERIFY(test::goesThroughPowerCutVfs(db));
        QVERIFY(exec(db,
            QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=%1; PRAGMA wal_autocheckpoint=0; "
                           "PRAGMA journal_size_limit=0")
                .arg(synchronous)));
        QVERIFY(exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);

        qint64 durable = synchronous == "FULL" ? 0 : -1; // -1: not even the table
        for (qint64 id = 1; id <= 60; ++id) {
            // Rows of one to several pages, so that pages and WAL frames are written partly and over.
            QVERIFY(exec(db,
                QStringLiteral("INSERT INTO t VALUES(%1, '%2')").arg(id).arg(QString(int(200 + id * 97 % 6000), 'x'))));
            if (synchronous == "FULL")
                durable = id;
            if (id % 9 == 0) {
                QVERIFY(exec(db, QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(checkpoint)));
                durable = id;
            }
            // The process sees every row, from a second connection too.
            QCOMPARE(rows(reader), std::make_pair(id, id));

            // The disk as a power cut would leave it, read through the plain layer.
            const QString cut = QDir(folder).filePath(QStringLiteral("cut%1").arg(id));
            QVERIFY(QDir().mkpath(cut));
            for (const QString suffix : { "", "-wal" })
                if (QFile::exists(path + suffix))
                    QVERIFY(QFile::copy(path + suffix, QDir(cut).filePath("till.db") + suffix));
            sqlite3 *disk = nullptr;
            QCOMPARE(sqlite3_open_v2(
                         QDir(cut).filePath("till.db").toUtf8().constData(), &disk, SQLITE_OPEN_READWRITE, "unix"),
                SQLITE_OK);
            QCOMPARE(integrity(disk), QString("ok"));
            const qint64 expected = std::max<qint64>(durable, 0);
            QCOMPARE(rows(disk), std::make_pair(expected, expected));
            sqlite3_close(disk);
        }
        sqlite3_close(reader);
        sqlite3_close(db);
        // Closing checkpoints, syncs and deletes the WAL: the disk has everything.
        sqlite3 *disk = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &disk, SQLITE_OPEN_READONLY, "unix"), SQLITE_OK);
        QCOMPARE(rows(disk), std::make_pair(qint64(60), qint64(60)));
        sqlite3_close(disk);
    }
};

QTEST_GUILESS_MAIN(TestPowerCutVfs)
#include "tst_powercutvfs.moc"
