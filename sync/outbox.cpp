/*
 * Sends the records waiting in the local store to the server and writes each outcome back. A pass
 * handles receipts first, then refunds, cash moves and session events; the payload functions turn
 * each stored record into its request. After a success the record is marked "synced". After an
 * ApiError, keepsPending() decides between leaving it for a later pass, which also ends the work
 * on that kind, and marking it "error" and going on to the next. Both public entry points run the
 * same runPass(), with or without a time budget.
 */
#include "sync/outbox.h"

#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sync/synclog.h"

#include <QJsonArray>

namespace kassa {

namespace {

const QString kStatus = QStringLiteral("status");
const QString kPending = QStringLiteral("pending");

// Missing and null values are skipped, so an answer without an id does not put a null over a value
// already in the record.
void copyIf(QJsonObject &to, const QString &toKey, const QJsonValue &value)
{
    if (!value.isUndefined() && !value.isNull())
        to.insert(toKey, value);
}

enum class Kind { Receipt, Refund, CashMove, SessionEvent };

// Statuses that, for this kind, mean "not yet": the record waits for a later pass. 408 (the request
// took too long) and 429 say nothing about the record, and a 404 for a missing route means the
// server (or a proxy before it) does not offer the call at all, whichever kind it is.
bool keepsPending(Kind kind, const ApiError &error)
{
    // Status 0 (no connection) falls under "below 400" and server failures under "above 499". A
    // lost body waits whatever its status, because the verdict is unknown.
    if (error.bodyLost || error.status < 400 || error.status > 499 || error.status == 401 || error.status == 408
        || error.status == 429)
        return true;
    // The message tells the two kinds of 404 apart: "Route not found" waits, while "Client not
    // found" is a refusal of the record.
    if (error.status == 404 && error.message.contains(QLatin1String("route"), Qt::CaseInsensitive))
        return true;
    // A conflict is final for the other kinds, but a refund with 409 stays pending and is tried
    // again.
    return kind == Kind::Refund && error.status == 409;
}

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Receipt:
        return "receipts";
    case Kind::Refund:
        return "refunds";
    case Kind::CashMove:
        return "cash moves";
    case Kind::SessionEvent:
        return "session events";
    }
    return "";
}

void logKept(Kind kind, const ApiError &error)
{
    qCInfo(lcSync).noquote() << nameOf(kind) << "wait for the next pass:" << error.status << error.message
                             << (error.bodyLost ? "(no usable answer)" : "");
}

void logRefused(Kind kind, const ApiError &error)
{
    qCWarning(lcSync).noquote() << "one of the" << nameOf(kind) << "was refused for good:" << error.status
                                << error.message;
}

// Works on its own copy, so the caller's record is unchanged. With no error text the old "error"
// key is removed, and a record that succeeds after a failure does not keep a stale message.
QJsonObject marked(QJsonObject record, const QString &status, const QString &error = {})
{
    record.insert(kStatus, status);
    if (error.isEmpty())
        record.remove(QStringLiteral("error"));
    else
        record.insert(QStringLiteral("error"), error);
    return record;
}

} // namespace

// The clientUuid is the receipt's own uuid and is the same at every attempt, which is what lets a
// sale be sent again after its answer was lost. Customer, card, discount and seller are left out
// when absent, not sent as null.
QJsonObject salePayload(const Receipt &receipt)
{
    QJsonObject payload { { QLatin1String("clientUuid"), receipt.uuid },
        { QLatin1String("cashierId"), receipt.cashierId }, { QLatin1String("receiptNo"), receipt.receiptNo },
        { QLatin1String("soldAt"), receipt.createdAt }, { QLatin1String("priceTierCode"), receipt.priceTierCode } };
    if (receipt.customer)
        payload.insert(QLatin1String("customerId"), receipt.customer->id);
    QJsonArray items;
    for (const CartLine &line : receipt.lines) {
        QJsonObject item { { QLatin1String("name"), line.name }, { QLatin1String("price"), line.price },
            { QLatin1String("quantity"), line.qty }, { QLatin1String("unit"), line.unit } };
        insertText(item, "itemId", line.itemId);
        items.append(item);
    }
    payload.insert(QLatin1String("items"), items);
    QJsonArray payments;
    for (const Payment &payment : receipt.payments)
        payments.append(payment.toJson());
    payload.insert(QLatin1String("payments"), payments);
    if (receipt.card)
        payload.insert(QLatin1String("cardId"), receipt.card->id);
    // This tests whether a discount is present, not its value, so a discount of zero is still
    // sent.
    if (receipt.discount)
        payload.insert(QLatin1String("discount"), *receipt.discount);
    if (receipt.seller)
        payload.insert(QLatin1String("sellerId"), receipt.seller->id);
    return payload;
}

// The refund names its receipt by the uuid made on the till, so it needs no server id. Its lines
// carry only a position and a quantity, with no names or prices.
QJsonObject refundPayload(const Refund &refund)
{
    QJsonObject payload { { QLatin1String("clientUuid"), refund.uuid },
        { QLatin1String("orderClientUuid"), refund.receiptUuid }, { QLatin1String("cashierId"), refund.cashierId },
        { QLatin1String("refundNo"), refund.refundNo }, { QLatin1String("refundedAt"), refund.createdAt },
        { QLatin1String("method"), refund.method } };
    insertText(payload, "approvedById", refund.approvedById);
    // Anything but a JSON object, null included, leaves the key out.
    if (refund.terminal.isObject())
        payload.insert(QLatin1String("terminal"), refund.terminal);
    QJsonArray items;
    for (const RefundLine &line : refund.lines)
        items.append(
            QJsonObject { { QLatin1String("position"), line.position }, { QLatin1String("quantity"), line.qty } });
    payload.insert(QLatin1String("items"), items);
    return payload;
}

QJsonObject sessionEventPayload(const SessionEvent &event)
{
    return { { QLatin1String("clientUuid"), event.uuid }, { QLatin1String("kind"), event.kind },
        { QLatin1String("cashierId"), event.cashierId }, { QLatin1String("at"), event.at } };
}

QJsonObject cashMovePayload(const CashMove &move)
{
    return { { QLatin1String("clientUuid"), move.uuid }, { QLatin1String("kind"), move.kind },
        { QLatin1String("amount"), move.amount }, { QLatin1String("userId"), move.userId },
        { QLatin1String("at"), move.at } };
}

namespace {

// Requests go out one at a time, each awaited before the next. The backend, the store and the
// clock are held by reference or pointer across those waits and must outlive the task. A null
// clock means no time limit.
QCoro::Task<SyncReport> runPass(Backend &api, LocalStore &store, const Clock *clock, qint64 budgetMs)
{
    SyncReport report;
    const qint64 started = clock ? clock->nowMs() : 0;
    bool overran = false;
    // Checked before every request: a request already sent runs to its answer or its deadline.
    auto overrun = [&] {
        // With a budget of 5000 a request may still start at 4999 ms but not at 5000. The flag
        // stays set once raised, so the message is logged once and the later lists stop as well.
        if (!overran && clock && clock->nowMs() - started >= budgetMs) {
            overran = true;
            qCInfo(lcSync) << "the pass ran" << (clock->nowMs() - started) << "ms; the rest waits for the next pass";
        }
        return overran;
    };

    // Receipts, oldest first.
    const QList<QJsonObject> receipts = store.listPendingReceipts();
    // Taken before anything is sent, so it stays true even when the pass sends every receipt.
    report.hadPendingReceipts = !receipts.isEmpty();
    for (const QJsonObject &receipt : receipts) {
        if (overrun())
            break;
        try {
            // Only the payload is built from the typed Receipt. The stored JSON itself is what
            // gets marked below, so fields that Receipt does not carry are not lost.
            const QJsonObject order = co_await api.sale(salePayload(Receipt::fromJson(receipt)));
            // An empty entry stands for a receipt the server accepted. The lists below add entries
            // for errors only.
            report.events.push_back(std::nullopt);
            QJsonObject synced = marked(receipt, QStringLiteral("synced"));
            copyIf(synced, "serverId", order.value("_id"));
            // The inner try keeps a failed local write apart from the server's verdict: the sale
            // has been accepted and must not be marked as refused.
            try {
                store.putReceipt(synced);
            } catch (const StoreError &error) {
                qCWarning(lcSync) << "a sent receipt could not be marked:" << error.message;
                break; // sent again later under the same clientUuid
            }
        } catch (const ApiError &error) {
            report.events.push_back(error);
            if (keepsPending(Kind::Receipt, error)) {
                logKept(Kind::Receipt, error);
                // Stopping here keeps the receipts in order, as the later ones are not sent ahead
                // of the one that waits.
                break;
            }
            logRefused(Kind::Receipt, error);
            // A refused receipt does not hold up the queue: it gets the server's message and the
            // loop goes on.
            store.putReceipt(marked(receipt, QStringLiteral("error"), error.message));
        }
    }

    // The kv lists, each in stored order. A list is read when its turn comes, so records added
    // during the pass wait for the next one.
    struct ListKind {
        Kind kind;
        QJsonArray (LocalStore::*load)();
        void (LocalStore::*update)(const QJsonObject &);
        // A plain function pointer, so the lambdas in the table cannot capture anything. Each
        // returns the backend's own task for the loop to await.
        QCoro::Task<void> (*send)(Backend &, QJsonObject);
    };
    // The order of the rows is the order of sending. A new kind needs a row here, a Kind value and
    // a name in nameOf().
    static const ListKind kLists[] = {
        { Kind::Refund, &LocalStore::loadRefunds, &LocalStore::updateRefund,
            [](Backend &b, QJsonObject r) { return b.refund(refundPayload(Refund::fromJson(r))); } },
        { Kind::CashMove, &LocalStore::loadCashMoves, &LocalStore::updateCashMove,
            [](Backend &b, QJsonObject r) { return b.cashMove(cashMovePayload(CashMove::fromJson(r))); } },
        { Kind::SessionEvent, &LocalStore::loadSessionEvents, &LocalStore::updateSessionEvent,
            [](Backend &b, QJsonObject r) { return b.sessionEvent(sessionEventPayload(SessionEvent::fromJson(r))); } },
    };
    for (const ListKind &list : kLists) {
        QJsonArray records;
        try {
            records = (store.*list.load)();
        } catch (const StoreError &error) {
            // One list the store cannot read keeps the other kinds moving.
            qCWarning(lcSync) << nameOf(list.kind) << "could not be read:" << error.message;
            continue;
        }
        for (const QJsonValue &value : records) {
            const QJsonObject record = value.toObject();
            // The lists also hold records already synced or refused, and this test keeps them from
            // being sent again. A record without a status is skipped too.
            if (record.value(kStatus).toString() != kPending)
                continue;
            // Checked after the status filter, so a list with nothing pending does not report an
            // overrun.
            if (overrun())
                break;
            try {
                co_await list.send(api, record);
                try {
                    (store.*list.update)(marked(record, QStringLiteral("synced")));
                } catch (const StoreError &error) {
                    qCWarning(lcSync) << "a sent record could not be marked:" << error.message;
                    // Ends this kind only. The record is still "pending" in the store and goes out
                    // again in the next pass under the same clientUuid.
                    break;
                }
            } catch (const ApiError &error) {
                report.events.push_back(error);
                if (keepsPending(list.kind, error)) {
                    logKept(list.kind, error);
                    // This too ends only the current kind: a refund that has to wait does not stop
                    // cash moves or session events.
                    break;
                }
                logRefused(list.kind, error);
                (store.*list.update)(marked(record, QStringLiteral("error"), error.message));
            }
        }
    }

    // Read back from the store after all the marking, so it reflects what was really saved rather
    // than what was sent.
    report.pendingCount = store.countUnsyncedReceipts();
    co_return report;
}

} // namespace

// Without a clock the overrun check is never true, so the budget of 0 has no effect and the pass
// goes through all the kinds.
QCoro::Task<SyncReport> runSyncPass(Backend &api, LocalStore &store)
{
    return runPass(api, store, nullptr, 0);
}

std::function<QCoro::Task<SyncReport>(Backend &, LocalStore &)> boundedSyncPass(const Clock &clock, qint64 budgetMs)
{
    // The clock is captured by reference and must outlive the returned function. The budget is
    // copied, and each call measures it afresh from its own start.
    return [&clock, budgetMs](Backend &api, LocalStore &store) { return runPass(api, store, &clock, budgetMs); };
}

} // namespace kassa
