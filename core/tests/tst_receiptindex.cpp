// The receipt index behind the receipts history: it follows every write, status change and purge of
// the receipts in the same statement, and a database from before it gets it filled on opening.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// Builds a receipt that carries what the index reads besides the columns: total, cashier name and,
// if given, the customer.
QJsonObject receipt(const QString &uuid, int no, const QString &at, const QString &status, double total = 1000,
    const QString &customer = {})
{
    QJsonObject r { { "uuid", uuid }, { "receiptNo", no }, { "createdAt", at }, { "status", status },
        { "total", total }, { "cashierName", "Айгүл" }, { "lines", QJsonArray {} } };
    // Without a customer the field is absent, not empty, so the index has to cope with receipts
    // that lack it.
    if (!customer.isEmpty())
        r.insert("customer", QJsonObject { { "_id", "c1" }, { "name", customer } });
    return r;
}

// The order is kept, so comparing these lists also checks the sorting.
QStringList uuidsOf(const QList<ReceiptSummary> &list)
{
    QStringList out;
    for (const ReceiptSummary &s : list)
        out.append(s.uuid);
    return out;
}

} // namespace

class TestReceiptIndex : public QObject {
    Q_OBJECT

    ManualClock m_clock { msFromIso("2026-12-14T12:00:00.000Z") };
    // Shared by the tests, which store nothing secret; the databases are separate because each
    // test makes a directory of its own.
    MemorySecretStore m_secrets;

private Q_SLOTS:
    void indexFollowsWritesStatusAndPurge()
    {
        QTemporaryDir dir;
        LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
        // 43 days before the clock's date, and synced, so the purge below may take it.
        store.putReceipt(receipt("a", 1, "2026-11-01T09:00:00.000Z", "synced")); // beyond the 30 days
        store.putReceipt(receipt("b", 2, "2026-12-13T09:00:00.000Z", "pending", 250.5, "Ерлан Сейітов"));
        store.putReceipt(receipt("c", 3, "2026-12-14T08:00:00.000Z", "synced"));
        store.putReceipt(receipt("d", 4, "2026-12-14T10:00:00.000Z", "error"));

        const QList<ReceiptSummary> day
            = store.listReceiptSummaries("2026-12-14T00:00:00.000Z", "2026-12-15T00:00:00.000Z");
        // Newest first, whatever the status; b belongs to the day before.
        QCOMPARE(uuidsOf(day), (QStringList { "d", "c" }));
        // Unsent covers pending and refused receipts of any day.
        QCOMPARE(uuidsOf(store.listUnsentReceiptSummaries()), (QStringList { "d", "b" }));
        // On an empty list value(0) gives a default summary, so a missing row fails the comparison
        // below and does not crash. The names in the summary come from the receipt's JSON.
        const ReceiptSummary b
            = store.listReceiptSummaries("2026-12-13T00:00:00.000Z", "2026-12-14T00:00:00.000Z").value(0);
        QCOMPARE(
            b, (ReceiptSummary { "b", 2, "2026-12-13T09:00:00.000Z", "pending", 250.5, "Айгүл", "Ерлан Сейітов" }));

        // A status change through the usual upsert moves the receipt out of the unsent list.
        store.putReceipt(receipt("b", 2, "2026-12-13T09:00:00.000Z", "synced", 250.5, "Ерлан Сейітов"));
        QCOMPARE(uuidsOf(store.listUnsentReceiptSummaries()), QStringList { "d" });

        // Checked before the purge as well, so that the same question answered with no afterwards
        // is due to the purge.
        QVERIFY(store.hasReceiptsBetween("2026-11-01T00:00:00.000Z", "2026-11-02T00:00:00.000Z"));
        store.purge();
        QVERIFY(!store.hasReceiptsBetween("2026-11-01T00:00:00.000Z", "2026-11-02T00:00:00.000Z"));
        QVERIFY(store.hasReceiptsBetween("2026-12-13T00:00:00.000Z", "2026-12-14T00:00:00.000Z"));

        QCOMPARE(store.getReceipt("c")->value("receiptNo").toInt(), 3);
        QVERIFY(!store.getReceipt("a"));
        // The search by number returns a list, which is empty for an unknown number, while
        // getReceipt() gives an optional.
        QCOMPARE(store.findReceiptsByNo(4).value(0).value("uuid").toString(), QString("d"));
        QVERIFY(store.findReceiptsByNo(99).isEmpty());
    }

    void databaseFromBeforeTheIndexIsFilledOnceAndDamagedRowsAreSkipped()
    {
        QTemporaryDir dir;
        {
            // The schema as earlier versions left it: receipts only, one row that is not JSON.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
            db.setDatabaseName(dir.filePath("devav.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // There is no index table and no trigger here, so opening the store has to create both
            // and fill the index from these rows.
            QVERIFY(q.exec("CREATE TABLE receipts (uuid TEXT PRIMARY KEY, receipt_no INTEGER NOT NULL, "
                           "created_at TEXT NOT NULL, status TEXT NOT NULL, data TEXT NOT NULL)"));
            int no = 0;
            // The receipts are x at 01:00, y at 02:00 and z at 03:00, all pending.
            for (const char *uuid : { "x", "y", "z" }) {
                ++no;
                const QJsonObject r = receipt(uuid, no, QString("2026-12-14T0%1:00:00.000Z").arg(no), "pending");
                q.prepare("INSERT INTO receipts VALUES(?,?,?,?,?)");
                q.addBindValue(QString(uuid));
                q.addBindValue(no);
                q.addBindValue(r.value("createdAt").toString());
                q.addBindValue("pending");
                // Only the data of y is broken; its columns are as good as the others'. It is
                // still expected to be left out, and it must not stop x and z from being indexed.
                q.addBindValue(
                    uuid == QString("y") ? QString("{not json") : QString::fromUtf8(QJsonDocument(r).toJson()));
                QVERIFY(q.exec());
            }
            db.close();
        }
        // The old connection is closed and removed before the store opens the file. The inner
        // block has already destroyed the handle and the query.
        QSqlDatabase::removeDatabase("old");

        // The first run builds the index, the second finds it already there. Both have to give the
        // same list, without lost or doubled rows.
        for (int run = 0; run < 2; ++run) {
            LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
            QCOMPARE(uuidsOf(store.listUnsentReceiptSummaries()), (QStringList { "z", "x" }));
            QCOMPARE(store.listReceipts().size(), 2); // the stored records themselves are untouched
        }
    }

    // The drawer's cash sales come from the index: the "cash" payments' amounts (not the money
    // tendered), every status, from a time on; an index from before the cash column is rebuilt.
    void cashOfReceiptsFromTheIndex()
    {
        QTemporaryDir dir;
        // Takes the receipt by value and returns the changed copy, so payments can be added within
        // the call that stores it.
        auto paid = [](QJsonObject r, QJsonArray payments) {
            r.insert("payments", payments);
            return r;
        };
        const QJsonObject card500 { { "method", "card" }, { "amount", 500 } };
        {
            LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
            // Counts as 1000: neither the 5000 tendered nor the 500 paid by card is cash of the
            // sale.
            store.putReceipt(paid(receipt("a", 1, "2026-12-14T08:00:00.000Z", "synced"),
                { QJsonObject { { "method", "cash" }, { "amount", 1000 }, { "tendered", 5000 } }, card500 }));
            // Two cash payments on one receipt are added up, 0.1 and 0.2 to 0.3. The receipt was
            // refused by the server but its money is in the drawer all the same.
            store.putReceipt(paid(receipt("b", 2, "2026-12-14T09:00:00.000Z", "error"),
                { QJsonObject { { "method", "cash" }, { "amount", 0.1 } },
                    QJsonObject { { "method", "cash" }, { "amount", 0.2 } } }));
            store.putReceipt(paid(receipt("c", 3, "2026-12-14T10:00:00.000Z", "pending"), { card500 }));
            store.putReceipt(receipt("d", 4, "2026-12-14T11:00:00.000Z", "pending")); // no payments at all
            // An empty start time means no lower limit: 1000 from a, 0.3 from b and nothing from c
            // and d.
            QCOMPARE(store.sumReceiptCash(QString()), 1000.3);
            // The start time is included: b was made at exactly 09:00 and counts. The same holds
            // for c at 10:00 two lines below.
            QCOMPARE(store.sumReceiptCash("2026-12-14T09:00:00.000Z"), 0.3);
            QCOMPARE(store.sumReceiptCash("2026-12-14T12:00:00.000Z"), 0.0);
            QCOMPARE(store.listReceiptsSince("2026-12-14T10:00:00.000Z").size(), 2);

            // Back to the index as the receipts history first made it, without the cash column.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
            db.setDatabaseName(dir.filePath("devav.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The triggers hang on the receipts table, so dropping the index table would not
            // remove them. They have to go first, or creating one under the same name would fail.
            for (const char *sql : { "DROP TRIGGER receipt_index_insert", "DROP TRIGGER receipt_index_update",
                     "DROP TRIGGER receipt_index_delete", "DROP TABLE receipt_index",
                     "CREATE TABLE receipt_index (uuid TEXT PRIMARY KEY, receipt_no INTEGER NOT NULL, created_at "
                     "TEXT NOT NULL, status TEXT NOT NULL, total REAL NOT NULL, cashier_name TEXT NOT NULL, "
                     "customer_name TEXT NOT NULL)",
                     "CREATE TRIGGER receipt_index_insert AFTER INSERT ON receipts BEGIN INSERT OR REPLACE INTO "
                     "receipt_index VALUES(NEW.uuid, NEW.receipt_no, NEW.created_at, NEW.status, 0, '', ''); END" })
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            db.close();
        }
        // The block has ended, so the first store is closed too and the next one has to go through
        // the whole opening again.
        QSqlDatabase::removeDatabase("older");
        LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
        // The old table was left empty, so the same sum can only come from the receipts being read
        // again.
        QCOMPARE(store.sumReceiptCash(QString()), 1000.3);
        // These are b, c and d; a is synced.
        QCOMPARE(store.listUnsentReceiptSummaries().size(), 3);
        // A receipt written after the rebuild shows that the insert trigger was replaced together
        // with the table, since the old one passes on no cash amount.
        store.putReceipt(paid(receipt("e", 5, "2026-12-14T12:00:00.000Z", "pending"),
            { QJsonObject { { "method", "cash" }, { "amount", 2000 } } }));
        QCOMPARE(store.sumReceiptCash("2026-12-14T12:00:00.000Z"), 2000.0);
    }
};

QTEST_GUILESS_MAIN(TestReceiptIndex)
#include "tst_receiptindex.moc"
