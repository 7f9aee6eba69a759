/*
 * Keeps terminal attempts as one JSON array under a single key of the local store. Every change
 * reads the whole array, edits it and writes it back; no copy stays in memory between calls. An
 * attempt enters through open, may gain a process id and a result, and leaves through settle or
 * when openAttempts finds its sale or refund stored. Both hasOpen checks go through openAttempts,
 * so merely asking can rewrite the list.
 */
#include "terminals/terminaljournal.h"

#include "core/log/log.h"
#include "core/money/uuid.h"
#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"

#include <QJsonArray>
#include <algorithm>

namespace kassa {

TerminalAttempt TerminalAttempt::fromJson(const QJsonObject &json)
{
    TerminalAttempt attempt;
    attempt.id = fieldText(json, "id");
    attempt.kind = fieldText(json, "kind");
    attempt.terminalRecordId = fieldText(json, "terminalRecordId");
    attempt.terminalName = fieldText(json, "terminalName");
    attempt.provider = fieldText(json, "provider");
    // A missing or non-numeric amount becomes 0 instead of failing the load, so one incomplete
    // entry does not hide the others.
    attempt.amount = json.value(QLatin1String("amount")).toDouble(0);
    attempt.saleUuid = fieldText(json, "saleUuid");
    attempt.receiptNo = json.value(QLatin1String("receiptNo")).toInt(0);
    attempt.processId = fieldText(json, "processId");
    attempt.startedAt = fieldText(json, "startedAt");
    attempt.cashierName = fieldText(json, "cashierName");
    attempt.sale = json.value(QLatin1String("sale")).toObject();
    attempt.payment = json.value(QLatin1String("payment")).toObject();
    attempt.result = json.value(QLatin1String("result")).toObject();
    return attempt;
}

QJsonObject TerminalAttempt::toJson() const
{
    QJsonObject json { { QLatin1String("id"), id }, { QLatin1String("kind"), kind },
        { QLatin1String("terminalRecordId"), terminalRecordId }, { QLatin1String("terminalName"), terminalName },
        { QLatin1String("provider"), provider }, { QLatin1String("amount"), amount },
        { QLatin1String("startedAt"), startedAt } };
    insertText(json, "saleUuid", saleUuid);
    // Zero means no receipt number. Leaving it out loses nothing, because fromJson reads a missing
    // number back as 0.
    if (receiptNo > 0)
        json.insert(QLatin1String("receiptNo"), receiptNo);
    insertText(json, "processId", processId);
    insertText(json, "cashierName", cashierName);
    if (!sale.isEmpty())
        json.insert(QLatin1String("sale"), sale);
    if (!payment.isEmpty())
        json.insert(QLatin1String("payment"), payment);
    // An omitted result reads back as an empty object, which is what hasResult takes as "not known
    // yet".
    if (!result.isEmpty())
        json.insert(QLatin1String("result"), result);
    return json;
}

TerminalJournal::TerminalJournal(LocalStore &store, const Clock &clock)
    : m_store(store)
    , m_clock(clock)
{
}

QList<TerminalAttempt> TerminalJournal::read()
{
    QList<TerminalAttempt> attempts;
    const std::optional<QJsonValue> stored = m_store.getKV(kKey);
    if (!stored)
        return attempts;
    // A stored value that is not an array yields no attempts, and entries that are not objects are
    // skipped; the next write then drops them from the store.
    for (const QJsonValue &entry : stored->toArray()) {
        if (entry.isObject())
            attempts.append(TerminalAttempt::fromJson(entry.toObject()));
    }
    return attempts;
}

void TerminalJournal::write(const QList<TerminalAttempt> &attempts)
{
    QJsonArray list;
    for (const TerminalAttempt &attempt : attempts)
        list.append(attempt.toJson());
    m_store.setKV(kKey, list);
}

QString TerminalJournal::open(TerminalAttempt attempt)
{
    if (attempt.id.isEmpty())
        attempt.id = newUuid();
    if (attempt.startedAt.isEmpty())
        attempt.startedAt = m_clock.nowIso();
    QList<TerminalAttempt> attempts = read();
    // Appending keeps the list in order of opening, which openAttempts relies on to return the
    // oldest first.
    attempts.append(attempt);
    write(attempts);
    qCInfo(lcRoot).noquote() << "terminal" << attempt.kind << attempt.id << "opened on" << attempt.terminalName << "for"
                             << attempt.amount;
    return attempt.id;
}

void TerminalJournal::setProcess(const QString &id, const QString &processId)
{
    QList<TerminalAttempt> attempts = read();
    for (TerminalAttempt &attempt : attempts) {
        // A process id reported again unchanged costs no write, and an id not in the list is
        // ignored.
        if (attempt.id == id && attempt.processId != processId) {
            attempt.processId = processId;
            write(attempts);
            return;
        }
    }
}

void TerminalJournal::setResult(const QString &id, const TerminalResult &result)
{
    QList<TerminalAttempt> attempts = read();
    for (TerminalAttempt &attempt : attempts) {
        if (attempt.id == id) {
            // The reference points into the local list, so writing that list stores the change. A
            // later result replaces an earlier one.
            attempt.result = result.toJson();
            write(attempts);
            return;
        }
    }
}

void TerminalJournal::settle(const QString &id)
{
    QList<TerminalAttempt> attempts = read();
    const qsizetype before = attempts.size();
    attempts.removeIf([&id](const TerminalAttempt &attempt) { return attempt.id == id; });
    // The same size means the id was not there, for example because openAttempts had already
    // dropped it. Settling twice is therefore harmless and neither writes nor logs.
    if (attempts.size() == before)
        return;
    write(attempts);
    qCInfo(lcRoot).noquote() << "terminal attempt" << id << "settled";
}

bool TerminalJournal::isRecorded(const TerminalAttempt &attempt)
{
    // A purchase without a sale uuid cannot be matched to a receipt, so it counts as not recorded
    // and stays open until settled.
    if (attempt.kind == QLatin1String("purchase"))
        return !attempt.saleUuid.isEmpty() && m_store.getReceipt(attempt.saleUuid).has_value();
    // The empty id must be refused here: a stored refund without an attemptId reads as an empty
    // string and would match it, dropping an attempt that is still in doubt.
    if (attempt.kind != QLatin1String("refund") || attempt.id.isEmpty())
        return false;
    const QJsonArray refunds = m_store.loadRefunds();
    return std::any_of(refunds.begin(), refunds.end(), [&attempt](const QJsonValue &refund) {
        return refund.toObject().value(QLatin1String("attemptId")).toString() == attempt.id;
    });
}

QList<TerminalAttempt> TerminalJournal::openAttempts()
{
    QList<TerminalAttempt> attempts = read();
    const qsizetype before = attempts.size();
    // With three attempts stored and the receipt of one purchase already saved, three become two
    // and the shorter list is written; if none is recorded, the store is only read.
    attempts.removeIf([this](const TerminalAttempt &attempt) { return isRecorded(attempt); });
    if (attempts.size() != before)
        write(attempts);
    return attempts;
}

bool TerminalJournal::hasOpenRefund(const QString &receiptUuid)
{
    for (const TerminalAttempt &attempt : openAttempts()) {
        // A refund is matched through the receipt inside its saved request, since saleUuid belongs
        // to purchases.
        const QJsonObject refunded = attempt.sale.value(QLatin1String("receipt")).toObject();
        if (attempt.kind == QLatin1String("refund") && refunded.value(QLatin1String("uuid")).toString() == receiptUuid)
            return true;
    }
    return false;
}

// A purchase whose receipt is already stored does not count, because openAttempts removes it
// before the comparison.
bool TerminalJournal::hasOpenPurchase(const QString &saleUuid)
{
    for (const TerminalAttempt &attempt : openAttempts()) {
        if (attempt.kind == QLatin1String("purchase") && attempt.saleUuid == saleUuid)
            return true;
    }
    return false;
}

} // namespace kassa
