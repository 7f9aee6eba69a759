#pragma once

// The payment-in-doubt journal: every purchase or refund is written down before its request leaves
// the till, and closed when its outcome is settled (a result, a definitive refusal, the cashier's or
// the administrator's decision). An attempt still open at the next start means the program died or
// the cashier walked away while the money's fate was unknown: the till shows it until it is settled,
// so a customer is never charged twice and a charged sale is never lost.

#include "terminal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kassa {

class Clock;
class LocalStore;

struct TerminalAttempt {
    QString id; // uuid of the attempt
    QString kind; // "purchase" or "refund"
    QString terminalRecordId; // the TerminalRecord's id
    QString terminalName;
    QString provider;
    double amount = 0;
    QString saleUuid; // purchase: the receipt uuid the sale will be stored under
    int receiptNo = 0; // refund: the refunded receipt's number
    QString processId; // Kaspi, once known
    QString startedAt; // ISO 8601
    QString cashierName;
    QJsonObject sale; // purchase: what is needed to store the sale if it turns out charged (the receipt)

    [[nodiscard]] static TerminalAttempt fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

class TerminalJournal {
public:
    TerminalJournal(LocalStore &store, const Clock &clock);

    // Stores the attempt durably (throws StoreError when it cannot: the request must not leave then).
    // Fills id and startedAt when empty; returns the id.
    QString open(TerminalAttempt attempt);
    void setProcess(const QString &id, const QString &processId);
    // Removes the attempt: its outcome is known and recorded elsewhere (or nothing happened).
    void settle(const QString &id);
    [[nodiscard]] QList<TerminalAttempt> openAttempts();
    // An open purchase for this sale: a second one must not start.
    [[nodiscard]] bool hasOpenPurchase(const QString &saleUuid);

private:
    LocalStore &m_store;
    const Clock &m_clock;
};

} // namespace kassa
