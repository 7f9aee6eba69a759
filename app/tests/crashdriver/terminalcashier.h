#pragma once

// The crash driver's card side: card sales and refunds on the Kaspi and Halyk simulators through the
// sale screen, the payment dialog's terminal choice and the refund dialog, and the open outcomes the
// journal holds at login, settled as a cashier would. Every record stored is announced as the main
// loop's are ("confirmed sale|refund ...").

#include <QSet>
#include <QString>
#include <functional>

namespace kassa {

class ApplicationRoot;
class LocalStore;
struct Receipt;

namespace crash {

// The terminal list the driver pays on: row 0 Kaspi, row 1 Halyk, both on 127.0.0.1.
void storeTerminals(LocalStore &store, quint16 kaspiPort, quint16 halykPort);

// What a cashier reads on the terminals' screens about operations the till could not settle by
// itself: "<provider> <purchase|refund> <amount>" of each one the terminal approved.
struct TerminalTruth {
    QSet<QString> charged;
};
// One key a line; an unreadable file fails the driver.
[[nodiscard]] TerminalTruth readTruth(const QString &path);

// Prints "attempts <id>,<id>..." of the list of open outcomes a login shows.
void announceOpenAttempts(ApplicationRoot &root);
// Records the open outcomes whose result is known and asks Kaspi again about the others. With the
// truth, every attempt still open is then settled by it: confirmed (the money moved) or not done.
void settleOpenAttempts(ApplicationRoot &root, const TerminalTruth *truth);

// Marks the part of an operation whose commits the driver's pause points count.
using PauseWindow = std::function<void(bool open)>;

// A card sale of an amount no earlier sale had, on the terminal of that row. A decline is paid in
// cash instead; an outcome left open leaves the driver idle until it is killed.
void sellByCard(ApplicationRoot &root, int row, const PauseWindow &window);
// The whole receipt back to its card. False when the receipt cannot be refunded so (an open refund of
// it, nothing left); a decline leaves the receipt as it was; an open outcome idles as above.
bool refundToCard(ApplicationRoot &root, const Receipt &receipt, const PauseWindow &window);
// The receipt's card payment went through a terminal and can go back through it.
[[nodiscard]] bool paidOnTerminal(const Receipt &receipt);

} // namespace crash
} // namespace kassa
