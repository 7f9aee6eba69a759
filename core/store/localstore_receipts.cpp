// The sale receipts and the held sales of the local store (tables of their own, a row per record), and
// the retention that removes old synced receipts while carrying their cash for the drawer.

#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/store/localstore_shared.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

#include <QVariant>

namespace kassa {

using namespace storesql;

// Inserts a new receipt or updates the stored one in a single statement, so no separate lookup is
// needed to tell the two apart.
void LocalStore::putReceipt(const QJsonObject &receipt)
{
    // A receipt is rewritten only as itself (its status, its sync error): another sale that came with
    // the same id must not take its place.
    const QString uuid = receipt.value(QStringLiteral("uuid")).toString();
    const qlonglong receiptNo = receipt.value(QStringLiteral("receiptNo")).toVariant().toLongLong();
    const QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("INSERT INTO receipts(uuid,receipt_no,created_at,status,data) VALUES(?,?,?,?,?) "
                       "ON CONFLICT(uuid) DO UPDATE SET status=excluded.status, data=excluded.data "
                       "WHERE receipt_no=excluded.receipt_no"),
        { uuid, receiptNo, receipt.value(QStringLiteral("createdAt")).toString(),
            receipt.value(QStringLiteral("status")).toString(), compact(receipt) });
    // The WHERE of the conflict branch leaves the row alone when the numbers differ, and that
    // shows as no affected row. Storing uuid A as number 12 twice affects one row each time;
    // storing A as number 13 affects none and throws.
    if (query.numRowsAffected() == 0)
        throw StoreError { QStringLiteral("receipt %1 is already stored under another number; %2 was not stored")
                               .arg(uuid)
                               .arg(receiptNo) };
}

QList<QJsonObject> LocalStore::listReceipts()
{
    // Read as bytes: the JSON parser takes UTF-8, so the text never makes a round trip through UTF-16.
    QSqlQuery query
        = run(dbOf(m_connection), QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts ORDER BY created_at DESC"));
    return objectsOf(query, "receipt");
}

// Refused receipts are left out: they have the status error and return here only after
// resendErrors.
QList<QJsonObject> LocalStore::listPendingReceipts()
{
    QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE "
                       "status = 'pending' ORDER BY created_at"));
    return objectsOf(query, "receipt");
}

int LocalStore::countUnsyncedReceipts()
{
    // Two ranges of the status index rather than a scan of every row.
    QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("SELECT COUNT(*) FROM receipts WHERE status < 'synced' OR status > 'synced'"));
    return query.next() ? query.value(0).toInt() : 0;
}

int LocalStore::maxReceiptNo()
{
    // MAX over an empty table still gives one row, holding NULL, and toInt turns that into 0.
    QSqlQuery query = run(dbOf(m_connection), QStringLiteral("SELECT MAX(receipt_no) FROM receipts"));
    return query.next() ? query.value(0).toInt() : 0;
}

QList<QJsonObject> LocalStore::listHeld()
{
    QSqlQuery query
        = run(dbOf(m_connection), QStringLiteral("SELECT CAST(data AS BLOB) FROM held ORDER BY created_at"));
    return objectsOf(query, "held sale");
}

int LocalStore::countHeld()
{
    QSqlQuery query = run(dbOf(m_connection), QStringLiteral("SELECT COUNT(*) FROM held"));
    return query.next() ? query.value(0).toInt() : 0;
}

// Saving a held sale again under its id replaces the data but keeps the created_at column, so it
// holds its place in listHeld.
void LocalStore::putHeld(const QJsonObject &held)
{
    run(dbOf(m_connection),
        QStringLiteral(
            "INSERT INTO held(id,created_at,data) VALUES(?,?,?) ON CONFLICT(id) DO UPDATE SET data=excluded.data"),
        { held.value(QStringLiteral("id")).toString(), held.value(QStringLiteral("createdAt")).toString(),
            compact(held) });
}

void LocalStore::delHeld(const QString &id)
{
    run(dbOf(m_connection), QStringLiteral("DELETE FROM held WHERE id=?"), { id });
}

// --- retention ---------------------------------------------------------------------------------

QString LocalStore::cutoffIso() const
{
    // The result is compared as text with stored creation times. At noon UTC on 31 March the
    // cutoff is noon on 1 March.
    return isoFromMs(m_clock.nowMs() - kRetentionMs);
}

// Sums the cash about to disappear, deletes the receipts and adds the sum to the drawer's carry,
// all in one transaction. The sum must come first, because the triggers remove the index rows
// together with their receipts.
void LocalStore::purge()
{
    const QString cutoff = cutoffIso();
    const QString since = drawerSince();
    const QSqlDatabase db = dbOf(m_connection);
    Transaction transaction(db);
    // Only receipts inside the drawer's period are summed, though older ones are deleted too. With
    // a cutoff of 1 March and a count on 20 February, 40.00 in cash from 25 February is carried
    // and a sale from 10 February is not. Without a count, since binds as NULL, and coalesce makes
    // it an empty text that every date passes; a comparison with NULL would match no row.
    QSqlQuery counted = run(db,
        QStringLiteral("SELECT coalesce(sum(cash),0) FROM receipt_index WHERE created_at < ? AND status = 'synced' "
                       "AND created_at >= coalesce(?, '')"),
        { cutoff, since });
    const double cash = counted.next() ? counted.value(0).toDouble() : 0;
    // Ends the SELECT, so it is no longer open on the index while the DELETE changes it.
    counted.finish();
    run(db, QStringLiteral("DELETE FROM receipts WHERE created_at < ? AND status = 'synced'"), { cutoff });
    if (cash != 0)
        carryDrawerCash(since, cash, 0);
    transaction.commit();
}

QString LocalStore::drawerSince()
{
    const QJsonArray moves = loadCashMoves();
    const qsizetype last = lastOpeningCount(moves);
    return last < 0 ? QString() : moves.at(last).toObject().value(QStringLiteral("at")).toString();
}

// Without a stored value the carry is empty with zero sums. Reading can also write: a damaged
// value, or one that is not an object, is set aside first.
DrawerCarry LocalStore::drawerCarry()
{
    const QString key = QStringLiteral("drawerCarry");
    bool damaged = false;
    const std::optional<QJsonValue> value = getIntactKV(key, damaged);
    if (damaged || (value && !value->isObject())) {
        setAside(key);
        return {};
    }
    const QJsonObject carry = value ? value->toObject() : QJsonObject();
    return { carry.value(QStringLiteral("since")).toString(), carry.value(QStringLiteral("cashSales")).toDouble(),
        carry.value(QStringLiteral("cashRefunds")).toDouble() };
}

// Adds to the stored sums when they belong to the same opening count and starts from zero
// otherwise. With 40.00 carried, another 12.50 gives 52.50 under the same since and 12.50 under a
// new one. Callers hold a transaction that also covers the removal of the records.
void LocalStore::carryDrawerCash(const QString &since, double cashSales, double cashRefunds)
{
    DrawerCarry carry = drawerCarry();
    if (carry.since != since)
        carry = { since, 0, 0 }; // what an earlier opening count carried no longer counts
    setKV(QStringLiteral("drawerCarry"),
        QJsonObject { { QStringLiteral("since"), since },
            { QStringLiteral("cashSales"), roundMoney(carry.cashSales + cashSales) },
            { QStringLiteral("cashRefunds"), roundMoney(carry.cashRefunds + cashRefunds) } });
}

} // namespace kassa
