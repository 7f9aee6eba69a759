#pragma once

// The operations the payment and refund views, the payment dialog and the settings screen call. They
// dispatch to the family's protocol (kaspi.h, halyk.h). Every one runs on the event thread as a
// coroutine, throws TerminalError, and never blocks.

#include "terminals/terminal.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <functional>
#include <qcoro/qcorotask.h>

namespace kassa {

class Clock;
class LocalStore;

// What a terminal operation needs from the till. The store is where a learned bankId and refreshed
// Kaspi tokens are written back at once (whole list read, changed, written).
struct TerminalLink {
    QNetworkAccessManager &network;
    Clock &clock;
    LocalStore *store = nullptr;
    // Certificates trusted besides the system's (tests, and a shop's own CA); the chain is always
    // checked, the host name never (terminals are reached by address).
    QList<QSslCertificate> extraCaCertificates;
    // Kaspi records whose refreshed tokens the store refused, by id. The terminal has already replaced
    // the old tokens, so these are the only ones that work: kept in memory and stored at the next try.
    QHash<QString, TerminalRecord> unsavedTokens;
};

// How one purchase or refund call is watched.
struct TerminalCall {
    QString devavName; // this till's name as the shop registered it (Kaspi names the till with it)
    CancelPtr cancel = makeCancel();
    // Called as soon as a Kaspi process id is known (the payment-in-doubt journal keeps it).
    std::function<void(const QString &processId)> processStarted;
};

// requireWholeTenge, then the family's purchase.
QCoro::Task<TerminalResult> terminalPay(TerminalLink &link, TerminalRecord terminal, double amount, TerminalCall call);
// requireWholeTenge, then the family's refund of `payment` (the refunded card payment's result).
QCoro::Task<TerminalResult> terminalRefund(
    TerminalLink &link, TerminalRecord terminal, double amount, TerminalResult payment, TerminalCall call);
// The connection test (5 s): the identifier the terminal reported, if any. A new identifier replaces
// the stored record's bankId when the record is in the stored list.
QCoro::Task<std::optional<QString>> testTerminal(TerminalLink &link, TerminalRecord terminal, CancelPtr cancel);
// Kaspi only: asks once more about a process whose outcome was open. Throws kind Unknown (same
// process) while it stays open, including when the terminal cannot be reached.
QCoro::Task<TerminalResult> terminalRecheck(
    TerminalLink &link, TerminalRecord terminal, QString processId, QString devavName);
// Kaspi only: links the till (the cashier allows it on the terminal); the record with secure on and
// fresh tokens, for the settings form to save.
QCoro::Task<TerminalRecord> kaspiRegister(TerminalLink &link, TerminalRecord terminal, QString devavName);

// The stored terminal list (tokens come from and go to the credential store).
[[nodiscard]] QList<TerminalRecord> loadTerminals(LocalStore &store);
void saveTerminals(LocalStore &store, const QList<TerminalRecord> &terminals);
// Replaces the stored record with the same id; nothing when it is not in the list.
void updateTerminal(LocalStore &store, const TerminalRecord &terminal);

} // namespace kassa
