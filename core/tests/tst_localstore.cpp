/*
 * Checks LocalStore against real SQLite files in a temporary directory: key-value records,
 * receipts, held sales, outbox lists, pruning and the handling of credentials. Before each test
 * init() deletes the database and empties the in-memory credential store, so the tests share a
 * directory, a clock and a secrets object but no records. Where a check concerns what lies on
 * disk, or needs damaged or old-format rows, a second SQLite connection with its own name goes
 * around the store. Time comes from a manual clock, which makes the age limits exact to the
 * millisecond.
 */
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// Builds a receipt with just the fields that the store also keeps in columns of their own.
QJsonObject receipt(const QString &uuid, int no, const QString &createdAt, const QString &status)
{
    return { { "uuid", uuid }, { "receiptNo", no }, { "createdAt", createdAt }, { "status", status } };
}

// The first row of a query run on the file directly, past the store.
QVariantList rawRow(const QString &path, const QString &sql)
{
    QVariantList row;
    {
        // The connection has a name of its own, so it does not replace the store's. The inner
        // block destroys the query and the database handle before removeDatabase(), which would
        // otherwise warn that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(sql);
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
    }
    QSqlDatabase::removeDatabase("raw");
    return row;
}

// A missing row gives a null string.
QString rawKv(const QString &path, const QString &key)
{
    const QVariantList row = rawRow(path, "SELECT value FROM kv WHERE key='" + key + "'");
    return row.isEmpty() ? QString() : row.first().toString();
}

// The uuid is the position in the input, so after pruning the uuids that are left show which
// entries were dropped.
QJsonArray statuses(const QStringList &list)
{
    QJsonArray out;
    for (int i = 0; i < list.size(); ++i)
        out.append(QJsonObject { { "uuid", QString::number(i) }, { "status", list[i] } });
    return out;
}

} // namespace

class TestLocalStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The time stands still, so ages can be computed from it and timestamps the store writes can
    // be compared literally.
    ManualClock m_clock { msFromIso("2026-12-14T12:00:00.000Z") };
    MemorySecretStore m_secrets;

    // Every call opens the same directory with the shared clock and secrets. The unique_ptr lets a
    // test close the store with reset() and open the file again.
    std::unique_ptr<LocalStore> open(const QString &file = "devav.db")
    {
        return std::make_unique<LocalStore>(m_dir.path(), file, m_clock, m_secrets);
    }

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so every case starts without
    // a database.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath("devav.db"));
        // SQLite keeps recent writes in the -wal file and its index in -shm. Left behind, they
        // would sit beside a new database that they do not belong to.
        QFile::remove(m_dir.filePath("devav.db-wal"));
        QFile::remove(m_dir.filePath("devav.db-shm"));
        m_secrets.entries.clear();
        // A test that stops early on a failed check can leave the store locked, so the flag is
        // reset here as well.
        m_secrets.locked = false;
    }

    void kvRoundTripsEveryJsonValue()
    {
        auto store = open();
        // A key that was not written reads as an empty optional, not as a null JSON value.
        QVERIFY(!store->getKV("receiptNo").has_value());
        store->setKV("receiptNo", 41);
        store->setKV("receiptNo", 42);
        QCOMPARE(store->getKV("receiptNo")->toInt(), 42);
        store->setKV("settings", QJsonObject { { "lang", "ru" } });
        QCOMPARE(store->getKV("settings")->toObject().value("lang").toString(), QString("ru"));
        store->setKV("cards", QJsonArray { 1, "two" });
        QCOMPARE(store->getKV("cards")->toArray().size(), 2);
        store->delKV("cards");
        QVERIFY(!store->getKV("cards").has_value());
        // The first store is closed before the file is opened again, so the value can only come
        // from disk.
        store.reset();
        QCOMPARE(open()->getKV("receiptNo")->toInt(), 42); // committed to disk
    }

    // The text a worker reads beside the open store: what getKV parses, none without a row, and never
    // a value that holds credentials.
    void kvTextIsReadThroughAConnectionOfItsOwn()
    {
        auto store = open();
        // The Kazakh letters in the name show whether the text comes back as proper UTF-8.
        const QJsonObject catalog { { "items", QJsonArray { QJsonObject { { "name", "Қант" } } } }, { "at", "t" } };
        store->setKV("catalog", catalog);
        const std::optional<QByteArray> text = LocalStore::readKVText(store->path(), "catalog");
        QVERIFY(text.has_value());
        QCOMPARE(QJsonDocument::fromJson(*text).object(), catalog);
        QVERIFY(!LocalStore::readKVText(store->path(), "clients").has_value());
        store->setKV("device", QJsonObject { { "serverUrl", "https://a.example/api" }, { "deviceToken", "tok" } });
        // The refusal goes by what the key may hold: this throws although setKV has already moved
        // the token out of the row.
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)LocalStore::readKVText(store->path(), "device"));
        // A database that cannot be opened has to throw; an empty optional would look like a key
        // without a row.
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)LocalStore::readKVText(m_dir.filePath("absent/none.db"), "catalog"));
    }

    void damagedKvValueFailsTheRead()
    {
        auto store = open();
        store->setKV("settings", QJsonObject { { "lang", "ru" } });
        {
            // The store would not write broken JSON itself, so a second connection does it. The
            // query is a temporary and the handle ends with the block, both before
            // removeDatabase().
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
            db.setDatabaseName(store->path());
            QVERIFY(db.open());
            QSqlQuery(db).exec("UPDATE kv SET value='{not json' WHERE key='settings'");
        }
        QSqlDatabase::removeDatabase("damage");
        // An ordinary key has no recovery: the read throws, while the outbox lists in the next
        // test start again from empty.
        QVERIFY_THROWS_EXCEPTION(StoreError, store->getKV("settings"));
    }

    // A damaged outbox list stops neither the pass nor the drawer nor a login: it goes on from empty,
    // and its text is kept under its own key with the time.
    void damagedListGoesOnFromEmpty_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Three kinds of damage: JSON cut off in the middle, valid JSON that is an object where a
        // list is expected, and text that is not JSON at all.
        QTest::newRow("session events, cut") << "sessionEvents"
                                             << "[{\"uuid\":\"e1\",\"kind\":\"op";
        QTest::newRow("cash moves, not a list") << "cashMoves"
                                                << "{\"uuid\":\"m1\"}";
        QTest::newRow("refunds, garbage") << "refunds"
                                          << "\u0001\u0002";
    }
    void damagedListGoesOnFromEmpty()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        auto store = open();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
            db.setDatabaseName(store->path());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // The text holds quotes and control characters, so it is bound and not pasted into the
            // statement.
            query.prepare("INSERT INTO kv(key,value) VALUES(?,?)");
            query.addBindValue(key);
            query.addBindValue(text);
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase("damage");
        // The expected warning has to be announced before the call that causes it. QtTest also
        // fails the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged.*kept under damaged:" + key));

        // One record serves all three lists. It is pending, so pruning has no reason to drop it.
        const QJsonObject record { { "uuid", "new" }, { "status", "pending" }, { "kind", "close" },
            { "createdAt", m_clock.nowIso() } };
        if (key == "sessionEvents")
            store->addSessionEvent(record);
        else if (key == "cashMoves")
            store->addCashMove(record);
        else
            store->addRefund(record);
        const QJsonArray list = key == "sessionEvents" ? store->loadSessionEvents()
            : key == "cashMoves"                       ? store->loadCashMoves()
                                                       : store->loadRefunds();
        // The list holds the new record alone; nothing is salvaged from the damaged text.
        QCOMPARE(list, QJsonArray { record });
        // The time in the key is the manual clock's fixed noon. The text is kept as a JSON string,
        // so it can be read back through getKV even though it is not valid JSON itself.
        QCOMPARE(store->getKV("damaged:" + key + ":2026-12-14T12:00:00.000Z")->toString(), text);
    }

    // A write the disk has no room for says so, and leaves a line in the log.
    void fullDiskIsToldApart()
    {
        auto store = open();
        store->putReceipt(receipt("a", 1, m_clock.nowIso(), "pending"));
        // The store's connection may not grow the file past its size: new pages fail as on a full disk.
        const QStringList names = QSqlDatabase::connectionNames();
        // With exactly one connection open, the first name has to be the store's. A connection
        // left over from another test would make the choice below uncertain.
        QCOMPARE(names.size(), 1);
        // The false argument keeps Qt from opening the connection again; the store's live one is
        // wanted as it is.
        QSqlDatabase own = QSqlDatabase::database(names.first(), false);
        QSqlQuery pageCount(own);
        QVERIFY(pageCount.exec("PRAGMA page_count") && pageCount.next());
        const int pages = pageCount.value(0).toInt();
        pageCount.finish();
        // SQLite applies max_page_count to the connection that sets it and does not save it in the
        // file. Set through another connection, it would not limit the store.
        QVERIFY(QSqlQuery(own).exec(QString("PRAGMA max_page_count=%1").arg(pages)));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("statement refused: INSERT INTO receipts.*full"));
        // 200,000 characters cannot fit into the free space of existing pages: at SQLite's default
        // page of 4096 bytes they need about 49 new ones.
        const QString big(200'000, QChar('x'));
        QJsonObject large = receipt("b", 2, m_clock.nowIso(), "pending");
        large.insert("note", big);
        // The exception is caught by hand because its reason has to be inspected, not just its
        // type.
        try {
            store->putReceipt(large);
            QFAIL("the write was accepted");
        } catch (const StoreError &error) {
            QCOMPARE(int(error.reason), int(StoreError::Reason::DiskFull));
        }
    }

    // A receipt is rewritten as itself (the sync marks it); a second sale with the same id, numbered
    // anew, is refused rather than put in the first one's place.
    void receiptKeepsItsFirstNumberAndTime()
    {
        auto store = open();
        const QJsonObject first = receipt("r1", 1, "2026-12-14T10:00:00.000Z", "pending");
        store->putReceipt(first);
        QJsonObject marked = first;
        marked["status"] = "synced";
        marked["createdAt"] = "2026-12-14T11:00:00.000Z";
        store->putReceipt(marked);
        const QVariantList row = rawRow(store->path(), "SELECT receipt_no, created_at, status FROM receipts");
        // The created_at column keeps 10:00 from the first write, while the status column follows
        // the second.
        QCOMPARE(row, QVariantList({ 1, "2026-12-14T10:00:00.000Z", "synced" }));
        // The record itself is replaced as a whole, so its JSON says 11:00 although the column
        // still says 10:00.
        QCOMPARE(store->listReceipts(), QList<QJsonObject> { marked });

        // The same uuid with receipt number 7 in place of 1 counts as another sale. It has to
        // throw and leave the stored record as it was.
        QVERIFY_THROWS_EXCEPTION(
            StoreError, store->putReceipt(receipt("r1", 7, "2026-12-14T12:00:00.000Z", "pending")));
        QCOMPARE(store->listReceipts(), QList<QJsonObject> { marked });
    }

    void receiptWithoutErrorStoresNoErrorField()
    {
        auto store = open();
        QJsonObject r = receipt("r1", 1, "2026-12-14T10:00:00.000Z", "error");
        r.insert("error", "refused");
        store->putReceipt(r);
        r.remove("error");
        r["status"] = "synced";
        store->putReceipt(r);
        // The second write replaces the stored JSON and does not merge into it, so a field missing
        // from the new version is gone.
        QVERIFY(!store->listReceipts().first().contains("error"));
    }

    void receiptsNewestFirstAndPurge()
    {
        auto store = open();
        const qint64 now = m_clock.nowMs();
        store->putReceipt(receipt("old-synced", 1, isoFromMs(now - kRetentionMs - 1000), "synced"));
        store->putReceipt(receipt("old-pending", 2, isoFromMs(now - 40 * kDayMs), "pending"));
        // Exactly at the limit a synced receipt stays; the one a second older goes. The pending
        // receipt is 40 days old and stays because it was not sent.
        store->putReceipt(receipt("edge-synced", 3, isoFromMs(now - kRetentionMs), "synced"));
        store->putReceipt(receipt("new", 4, isoFromMs(now), "synced"));
        store->purge();
        QStringList left;
        for (const auto &r : store->listReceipts())
            left << r.value("uuid").toString();
        QCOMPARE(left, QStringList({ "new", "edge-synced", "old-pending" }));
    }

    void heldSalesKeepOrderAndUpdateInPlace()
    {
        auto store = open();
        store->putHeld({ { "id", "a" }, { "createdAt", "2026-12-14T10:00:00.000Z" }, { "n", 1 } });
        store->putHeld({ { "id", "b" }, { "createdAt", "2026-12-14T09:00:00.000Z" } });
        // The same id updates the first record: the count stays at 2 and n becomes 2. Sale b is
        // listed first because its 09:00 is earlier, although it was added later.
        store->putHeld({ { "id", "a" }, { "createdAt", "2026-12-14T23:00:00.000Z" }, { "n", 2 } });
        const auto held = store->listHeld();
        QCOMPARE(held.size(), 2);
        QCOMPARE(held[0].value("id").toString(), QString("b"));
        QCOMPARE(held[1].value("n").toInt(), 2);
        QCOMPARE(store->countHeld(), 2);
        store->delHeld("b");
        QCOMPARE(store->countHeld(), 1);
    }

    void sessionEventsKeepPendingAndLast50Synced()
    {
        auto store = open();
        QStringList list;
        for (int i = 0; i < 60; ++i)
            list << "synced";
        // Two inserts into 60 synced entries give 62, with uuids 0 to 61 and the pending ones at
        // 10 and 40.
        list.insert(10, "pending");
        list.insert(40, "pending");
        store->saveSessionEvents(statuses(list));
        store->addSessionEvent({ { "uuid", "new" }, { "status", "pending" } });
        const QJsonArray stored = store->loadSessionEvents();
        // 50 synced entries and 3 pending ones are left. The pending ones come first, in their
        // order, followed by the synced ones from 11 to 61.
        QCOMPARE(stored.size(), 53);
        QCOMPARE(stored[0].toObject().value("uuid").toString(), QString("10"));
        QCOMPARE(stored[1].toObject().value("uuid").toString(), QString("40"));
        QCOMPARE(stored[2].toObject().value("uuid").toString(), QString("new"));
        QCOMPARE(stored[3].toObject().value("uuid").toString(), QString("11")); // synced 0..9 dropped
        QCOMPARE(stored[52].toObject().value("uuid").toString(), QString("61"));
    }

    // What each kind still has to send, the oldest, and the refused records with their messages.
    void outboxBacklogPerKind()
    {
        auto store = open();
        store->putReceipt({ { "uuid", "r1" }, { "receiptNo", 7 }, { "createdAt", "2026-12-14T08:00:00.000Z" },
            { "status", "error" }, { "error", "duplicate receipt" }, { "total", 10 } });
        store->putReceipt({ { "uuid", "r2" }, { "receiptNo", 8 }, { "createdAt", "2026-12-14T09:00:00.000Z" },
            { "status", "pending" }, { "total", 10 } });
        store->putReceipt({ { "uuid", "r3" }, { "receiptNo", 9 }, { "createdAt", "2026-12-14T07:00:00.000Z" },
            { "status", "synced" }, { "total", 10 } });
        store->addRefund({ { "uuid", "f1" }, { "refundNo", 2 }, { "createdAt", "2026-12-14T10:00:00.000Z" },
            { "status", "synced" } });
        store->addCashMove({ { "uuid", "m1" }, { "kind", "out" }, { "at", "2026-12-14T11:00:00.000Z" },
            { "status", "error" }, { "error", "amount too large" } });
        store->addSessionEvent(
            { { "uuid", "e1" }, { "kind", "open" }, { "at", "2026-12-14T06:00:00.000Z" }, { "status", "pending" } });

        const QList<OutboxBacklog> backlog = store->outboxBacklog();
        // There is one entry per kind in a fixed order (receipts, refunds, cash moves, session
        // events), even for a kind with nothing to send.
        QCOMPARE(backlog.size(), 4);
        QCOMPARE(backlog[0].kind, QString("receipts"));
        // A refused receipt counts as unsent, so r1 and r2 make 2. The synced r3 is the oldest of
        // all at 07:00 but is left out, which makes 08:00 the oldest.
        QCOMPARE(backlog[0].unsent, 2);
        QCOMPARE(backlog[0].oldestAt, QString("2026-12-14T08:00:00.000Z"));
        QCOMPARE(backlog[0].refused.size(), 1);
        QCOMPARE(backlog[0].refused[0].what, QString("№7"));
        QCOMPARE(backlog[0].refused[0].message, QString("duplicate receipt"));
        // The only refund is synced, so its count is 0 and its oldest time is empty.
        QCOMPARE(backlog[1].unsent, 0);
        QVERIFY(backlog[1].oldestAt.isEmpty());
        QCOMPARE(backlog[2].kind, QString("cashMoves"));
        QCOMPARE(backlog[2].unsent, 1);
        // A cash move is named by its kind, where a receipt is named by its number; its time is
        // read from "at".
        QCOMPARE(backlog[2].refused[0].what, QString("out"));
        QCOMPARE(backlog[2].refused[0].message, QString("amount too large"));
        QCOMPARE(backlog[3].unsent, 1);
        QCOMPARE(backlog[3].oldestAt, QString("2026-12-14T06:00:00.000Z"));
        QVERIFY(backlog[3].refused.isEmpty());
    }

    void cashMovePruning_data()
    {
        QTest::addColumn<int>("lastSet");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("firstKept");
        // After the add there are 301 moves, 0 to 300. The last 200 begin at 101, and the set at
        // 280 lies among them.
        QTest::newRow("set inside the last 200") << 280 << 200 << 101;
        // The cut moves back to the last set when that is earlier: 10 to 300 is 291 moves.
        // Dropping the set would lose the amount that later moves build on.
        QTest::newRow("set early keeps all after it") << 10 << 291 << 10;
        // No index equals -1, so no move is a set and the list stays whole.
        QTest::newRow("no set keeps everything") << -1 << 301 << 0;
    }
    void cashMovePruning()
    {
        QFETCH(int, lastSet);
        QFETCH(int, kept);
        QFETCH(int, firstKept);
        auto store = open();
        QJsonArray moves;
        for (int i = 0; i < 300; ++i)
            moves.append(QJsonObject {
                { "uuid", QString::number(i) }, { "kind", i == lastSet ? "set" : "in" }, { "status", "synced" } });
        store->saveCashMoves(moves);
        store->addCashMove({ { "uuid", "300" }, { "kind", "in" }, { "status", "synced" } });
        const QJsonArray stored = store->loadCashMoves();
        QCOMPARE(stored.size(), kept);
        QCOMPARE(stored.first().toObject().value("uuid").toString(), QString::number(firstKept));
    }

    void cashMovePruningKeepsUnsentMoves()
    {
        QJsonArray moves;
        for (int i = 0; i < 300; ++i)
            moves.append(QJsonObject { { "uuid", QString::number(i) }, { "kind", i == 280 ? "set" : "in" },
                { "status", i == 5 ? "pending" : "synced" } });
        // The last 200 of these 300 moves are 100 to 299. Move 5 lies before them but is still
        // pending, so it is kept as well and comes first, which makes 201.
        const QJsonArray kept = LocalStore::pruneCashMoves(moves);
        QCOMPARE(kept.size(), 201);
        QCOMPARE(kept.first().toObject().value("uuid").toString(), QString("5"));
    }

    void refundsDropOldSyncedOnly()
    {
        auto store = open();
        const qint64 now = m_clock.nowMs();
        // Both refunds are one millisecond past the limit, so only their status decides which one
        // goes.
        store->saveRefunds({ QJsonObject { { "uuid", "old" }, { "status", "synced" },
                                 { "createdAt", isoFromMs(now - kRetentionMs - 1) } },
            QJsonObject { { "uuid", "oldPending" }, { "status", "pending" },
                { "createdAt", isoFromMs(now - kRetentionMs - 1) } } });
        store->addRefund({ { "uuid", "new" }, { "status", "pending" }, { "createdAt", isoFromMs(now) } });
        // The record is found by its uuid and replaced in place, so the list does not grow.
        store->updateRefund({ { "uuid", "new" }, { "status", "synced" }, { "createdAt", isoFromMs(now) } });
        const QJsonArray stored = store->loadRefunds();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].toObject().value("uuid").toString(), QString("oldPending"));
        QCOMPARE(stored[1].toObject().value("status").toString(), QString("synced"));
    }

    void deviceTokenLivesInTheCredentialStore()
    {
        auto store = open();
        store->setKV("device", QJsonObject { { "serverUrl", "https://x.example/api" }, { "deviceToken", "T0K" } });
        QVERIFY(!rawKv(store->path(), "device").contains("T0K"));
        // The entry is named by database file, record key and field, which keeps stores with
        // different files apart.
        QCOMPARE(m_secrets.entries.value("devav.db/device/deviceToken"), QString("T0K"));
        // Reading joins the token back into the record, so callers do not see that it is stored
        // elsewhere.
        QCOMPARE(store->getKV("device")->toObject(),
            QJsonObject({ { "serverUrl", "https://x.example/api" }, { "deviceToken", "T0K" } }));
        store->delKV("device");
        QVERIFY(m_secrets.entries.isEmpty());
    }

    void plainTextTokenIsReadThenMigratedOnWrite()
    {
        auto store = open();
        {
            // The row is written around the store to get a token in plain text inside the
            // database, which setKV would have moved out.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
            db.setDatabaseName(store->path());
            QVERIFY(db.open());
            QSqlQuery(db).exec(
                "INSERT INTO kv(key,value) VALUES('device','{\"serverUrl\":\"s\",\"deviceToken\":\"OLD\"}')");
        }
        QSqlDatabase::removeDatabase("legacy");
        QJsonObject link = store->getKV("device")->toObject();
        QCOMPARE(link.value("deviceToken").toString(), QString("OLD"));
        // Reading alone returns the old token; writing the same record back moves it to the
        // credential store and clears it from the row.
        store->setKV("device", link);
        QVERIFY(!rawKv(store->path(), "device").contains("OLD"));
        QCOMPARE(store->getKV("device")->toObject().value("deviceToken").toString(), QString("OLD"));
    }

    void lockedCredentialStoreNeverWipesTheToken()
    {
        auto store = open();
        store->setKV("device", QJsonObject { { "serverUrl", "s" }, { "deviceToken", "T0K" } });
        m_secrets.locked = true; // answers "not found" although the entry exists
        const QJsonObject link = store->getKV("device")->toObject();
        QVERIFY(!link.contains("deviceToken"));
        // A new token that cannot be stored has to fail the write. Dropping it silently or putting
        // it into the row as plain text would both be wrong.
        QVERIFY_THROWS_EXCEPTION(
            StoreError, store->setKV("device", QJsonObject { { "serverUrl", "s" }, { "deviceToken", "N" } }));
        m_secrets.locked = false;
        // A record without the field leaves the stored token alone. If a missing field meant
        // deletion, one read while locked followed by a write would unlink the device.
        store->setKV("device", link); // written back without the token it could not read
        QCOMPARE(store->getKV("device")->toObject().value("deviceToken").toString(), QString("T0K"));
    }

    void terminalTokensFollowTheirRecords()
    {
        auto store = open();
        store->saveTerminals({ QJsonObject { { "id", "t1" }, { "token", "a" }, { "refreshToken", "b" } },
            QJsonObject { { "id", "t2" }, { "bank", "halyk" } } });
        // The quotes make this look for the whole JSON value; a bare letter a would also match
        // inside "halyk".
        QVERIFY(!rawKv(store->path(), "terminals").contains("\"a\""));
        QCOMPARE(store->loadTerminals()[0].toObject().value("refreshToken").toString(), QString("b"));
        // The update names only the token, so the refresh token saved before has to survive it.
        store->updateTerminal({ { "id", "t1" }, { "token", "c" } });
        QCOMPARE(store->loadTerminals()[0].toObject().value("token").toString(), QString("c"));
        QCOMPARE(store->loadTerminals()[0].toObject().value("refreshToken").toString(), QString("b"));
        // Terminal t1 is no longer in the list, so both of its tokens have to leave the credential
        // store.
        store->saveTerminals({ QJsonObject { { "id", "t2" } } });
        QVERIFY(m_secrets.entries.isEmpty());
    }

    void notADatabaseFailsClearlyAndStaysFailed()
    {
        QFile junk(m_dir.filePath("devav.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The file has the size of a database page but not the header that SQLite looks for.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        // The opener is built outside the try block, so it must not touch the file until open() is
        // called.
        StoreOpener opener(m_dir.path(), "devav.db", m_clock, m_secrets);
        QString first;
        try {
            (void)opener.open();
            QFAIL("opened a file that is not a database");
        } catch (const StoreError &error) {
            first = error.message;
        }
        QVERIFY2(first.contains("devav.db"), qPrintable(first));
        // A second attempt has to fail as well, and must not find a store left half-made by the
        // first.
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)opener.open());
        QFile check(m_dir.filePath("devav.db"));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray(4096, 'x')); // never replaced by an empty database
    }

    void openerSharesOneStore()
    {
        StoreOpener opener(m_dir.path(), "devav.db", m_clock, m_secrets);
        const int connections = QSqlDatabase::connectionNames().size();
        auto a = opener.open();
        auto b = opener.open();
        QCOMPARE(a.get(), b.get());
        // Two calls to open() add a single connection, and both results point to the same store.
        QCOMPARE(QSqlDatabase::connectionNames().size(), connections + 1);
    }
};

QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_localstore.moc"
