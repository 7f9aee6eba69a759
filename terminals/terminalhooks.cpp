/*
 * Binds the terminal operations to one link and one store and returns them as a bundle of
 * callables, so a model can pay, refund, test or save without holding either. The lambdas refer to
 * link and store by reference, while the journal pointer, the till name and the PIN check move
 * into the bundle.
 */
#include "terminals/terminalhooks.h"

namespace kassa {

TerminalOps terminalOpsFor(TerminalLink &link, LocalStore &store, std::shared_ptr<TerminalJournal> journal,
    QString devavName, std::function<QCoro::Task<std::variant<QJsonObject, QString>>(QString pin)> verifyAdmin,
    const Language *language)
{
    TerminalOps ops;
    // The lambda is not a coroutine itself: it returns the task, whose by-value parameters keep
    // the arguments alive across suspensions.
    ops.pay = [&link](TerminalRecord terminal, double amount, TerminalCall call) {
        return terminalPay(link, std::move(terminal), amount, std::move(call));
    };
    ops.refund = [&link](TerminalRecord terminal, double amount, TerminalResult payment, TerminalCall call) {
        return terminalRefund(link, std::move(terminal), amount, std::move(payment), std::move(call));
    };
    ops.recheck = [&link](TerminalRecord terminal, QString processId, QString devav) {
        return terminalRecheck(link, std::move(terminal), std::move(processId), std::move(devav));
    };
    ops.test = [&link](TerminalRecord terminal, CancelPtr cancel) {
        return testTerminal(link, std::move(terminal), std::move(cancel));
    };
    ops.registerTill = [&link](TerminalRecord terminal, QString devav) {
        return kaspiRegister(link, std::move(terminal), std::move(devav));
    };
    ops.verifyAdmin = std::move(verifyAdmin);
    ops.load = [&store] { return loadTerminals(store); };
    ops.save = [&store](const QList<TerminalRecord> &terminals) { saveTerminals(store, terminals); };
    ops.journal = std::move(journal);
    ops.devavName = std::move(devavName);
    ops.language = language;
    return ops;
}

} // namespace kassa
