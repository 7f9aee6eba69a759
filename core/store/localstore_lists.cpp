// The records the local store keeps as lists in kv values (refunds, cash moves, session events, bank
// terminals), and what each list keeps of its synced records.

#include "core/store/localstore.h"
#include "core/store/localstore_shared.h"

namespace kassa {

using namespace storesql;

QJsonArray LocalStore::loadRefunds()
{
    return loadList(QStringLiteral("refunds"));
}

// Splits off the synced refunds made before the cutoff and stores the rest; an unsynced refund
// stays however old it is. Adding and updating a refund both end here, so the retention runs with
// each of them.
void LocalStore::saveRefunds(const QJsonArray &refunds)
{
    const QString cutoff = cutoffIso();
    QJsonArray kept;
    QList<QJsonObject> dropped;
    for (const QJsonValue &refund : refunds) {
        if (isSynced(refund) && refund.toObject().value(QStringLiteral("createdAt")).toString() < cutoff)
            dropped.append(refund.toObject());
        else
            kept.append(refund);
    }
    double cash = 0;
    QString since;
    if (!dropped.isEmpty()) {
        since = drawerSince();
        for (const QJsonObject &refund : dropped) {
            // Card refunds and refunds from before the last opening count never touch the drawer's
            // present sum. With a count on day 10, a dropped cash refund of 12.50 from day 12 is
            // carried and one from day 8 is not. Without a count, since is empty and every date
            // passes.
            if (refund.value(QStringLiteral("method")).toString() == QLatin1String("cash")
                && refund.value(QStringLiteral("createdAt")).toString() >= since)
                cash += refund.value(QStringLiteral("total")).toDouble();
        }
    }
    if (cash == 0) {
        setKV(QStringLiteral("refunds"), kept);
        return;
    }
    // The shortened list and the carried cash must land together: one without the other would
    // change the cash the drawer expects.
    Transaction transaction(dbOf(m_connection));
    setKV(QStringLiteral("refunds"), kept);
    carryDrawerCash(since, 0, cash);
    transaction.commit();
}

void LocalStore::addRefund(const QJsonObject &refund)
{
    QJsonArray list = loadRefunds();
    list.append(refund);
    saveRefunds(list);
}

// A record whose uuid is not in the list changes nothing, because withReplaced swaps matching
// entries and never appends.
void LocalStore::updateRefund(const QJsonObject &refund)
{
    saveRefunds(withReplaced(loadRefunds(), kUuid, refund));
}

QJsonArray LocalStore::loadCashMoves()
{
    return loadList(QStringLiteral("cashMoves"));
}

void LocalStore::saveCashMoves(const QJsonArray &moves)
{
    setKV(QStringLiteral("cashMoves"), moves);
}

QJsonArray LocalStore::pruneCashMoves(const QJsonArray &moves)
{
    // Without an opening count the drawer counts from the first move, so nothing may be dropped.
    const qsizetype lastSet = lastOpeningCount(moves);
    if (lastSet < 0)
        return moves;
    // Negative for a short list, which then keeps everything. With 500 moves and the last count at
    // index 450, this is 300: moves 300 to 499 stay, and below them only the unsynced ones.
    const qsizetype tailStart = moves.size() - 200;
    QJsonArray kept;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (i >= lastSet || i >= tailStart || !isSynced(moves.at(i)))
            kept.append(moves.at(i));
    }
    return kept;
}

void LocalStore::addCashMove(const QJsonObject &move)
{
    QJsonArray list = loadCashMoves();
    list.append(move);
    saveCashMoves(pruneCashMoves(list));
}

void LocalStore::updateCashMove(const QJsonObject &move)
{
    saveCashMoves(withReplaced(loadCashMoves(), kUuid, move));
}

QJsonArray LocalStore::loadSessionEvents()
{
    return loadList(QStringLiteral("sessionEvents"));
}

// Stores the unsynced events first and then the last 50 synced ones, so the stored order is not
// the order in which events were added.
void LocalStore::saveSessionEvents(const QJsonArray &events)
{
    QJsonArray kept;
    QJsonArray synced;
    for (const QJsonValue &event : events)
        (isSynced(event) ? synced : kept).append(event);
    // The clamp to 0 keeps the index valid with fewer than 50 synced events; with 70, the copy
    // starts at 20.
    for (qsizetype i = std::max<qsizetype>(0, synced.size() - 50); i < synced.size(); ++i)
        kept.append(synced.at(i));
    setKV(QStringLiteral("sessionEvents"), kept);
}

void LocalStore::addSessionEvent(const QJsonObject &event)
{
    QJsonArray list = loadSessionEvents();
    list.append(event);
    saveSessionEvents(list);
}

void LocalStore::updateSessionEvent(const QJsonObject &event)
{
    saveSessionEvents(withReplaced(loadSessionEvents(), kUuid, event));
}

QJsonArray LocalStore::loadTerminals()
{
    return loadList(QStringLiteral("terminals"));
}

void LocalStore::saveTerminals(const QJsonArray &terminals)
{
    setKV(QStringLiteral("terminals"), terminals);
}

// Terminals are matched by id, unlike the queued records, which go by uuid.
void LocalStore::updateTerminal(const QJsonObject &terminal)
{
    saveTerminals(withReplaced(loadTerminals(), QStringLiteral("id"), terminal));
}

} // namespace kassa
