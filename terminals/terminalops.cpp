/*
 * Routes each terminal operation to the Kaspi or Halyk protocol by the record's provider, and
 * converts the terminal list between records and the store's JSON. Payments and refunds settle the
 * amount and the cancel handle before choosing a protocol, and an unmatched provider ends in a
 * TerminalError. The operations are coroutines, so the caller meets their errors on awaiting the
 * task.
 */
#include "terminals/terminalops.h"

#include "core/store/localstore.h"
#include "terminals/halyk.h"
#include "terminals/kaspi.h"
#include "terminals/terminalrequest.h"

#include <QJsonArray>

namespace kassa {

namespace {

TerminalError notKaspi()
{
    return { TerminalError::Kind::Error, QStringLiteral("Only Kaspi terminals support this"), {} };
}

TerminalError unknownProvider(const TerminalRecord &terminal)
{
    return { TerminalError::Kind::Error, QStringLiteral("Unknown terminal bank: %1").arg(terminal.provider), {} };
}

} // namespace

QCoro::Task<TerminalResult> terminalPay(TerminalLink &link, TerminalRecord terminal, double amount, TerminalCall call)
{
    // Converted before anything else, so if this throws, no protocol has been started.
    const qint64 tenge = requireWholeTenge(amount);
    if (!call.cancel)
        call.cancel = makeCancel();
    if (terminal.provider == kKaspi)
        co_return co_await kaspiPurchase(link, std::move(terminal), tenge, std::move(call));
    // Halyk receives only the cancel handle: processStarted is not passed on, so no process id is
    // reported for its payments.
    if (terminal.provider == kHalyk)
        co_return co_await halykPurchase(link, std::move(terminal), tenge, call.cancel);
    throw unknownProvider(terminal);
}

QCoro::Task<TerminalResult> terminalRefund(
    TerminalLink &link, TerminalRecord terminal, double amount, TerminalResult payment, TerminalCall call)
{
    const qint64 tenge = requireWholeTenge(amount);
    if (!call.cancel)
        call.cancel = makeCancel();
    if (terminal.provider == kKaspi)
        co_return co_await kaspiRefund(link, std::move(terminal), tenge, std::move(payment), std::move(call));
    if (terminal.provider == kHalyk)
        co_return co_await halykRefund(link, std::move(terminal), tenge, std::move(payment), call.cancel);
    throw unknownProvider(terminal);
}

QCoro::Task<std::optional<QString>> testTerminal(TerminalLink &link, TerminalRecord terminal, CancelPtr cancel)
{
    std::optional<QString> id;
    // The record is not moved here because its id and bankId are still needed after the await.
    if (terminal.provider == kKaspi)
        id = co_await kaspiTest(link, terminal, cancel);
    else if (terminal.provider == kHalyk)
        id = co_await halykTest(link, terminal, cancel);
    else
        throw unknownProvider(terminal);
    if (id && *id != terminal.bankId && link.store) {
        // The list is loaded after the test, not before, so edits saved while it was waiting are
        // kept. Only bankId changes: a record holding "A" whose terminal reports "B" is rewritten,
        // while "A" again or no identifier leaves the store alone.
        QList<TerminalRecord> stored = loadTerminals(*link.store);
        for (TerminalRecord &record : stored) {
            if (record.id != terminal.id)
                continue;
            record.bankId = *id;
            saveTerminals(*link.store, stored);
            break;
        }
    }
    co_return id;
}

QCoro::Task<TerminalResult> terminalRecheck(
    TerminalLink &link, TerminalRecord terminal, QString processId, QString devavName)
{
    if (terminal.provider != kKaspi)
        throw notKaspi();
    co_return co_await kaspiRecheck(link, std::move(terminal), std::move(processId), std::move(devavName));
}

QList<TerminalRecord> loadTerminals(LocalStore &store)
{
    QList<TerminalRecord> terminals;
    for (const QJsonValue &entry : store.loadTerminals())
        if (entry.isObject())
            terminals.append(TerminalRecord::fromJson(entry.toObject()));
    return terminals;
}

void saveTerminals(LocalStore &store, const QList<TerminalRecord> &terminals)
{
    QJsonArray list;
    for (const TerminalRecord &terminal : terminals)
        list.append(terminal.toJson());
    // This hands over the complete list, so a caller changing one record must pass the others
    // along too.
    store.saveTerminals(list);
}

void updateTerminal(LocalStore &store, const TerminalRecord &terminal)
{
    store.updateTerminal(terminal.toJson());
}

} // namespace kassa
