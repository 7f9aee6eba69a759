#pragma once

// The payment-in-doubt journal: every purchase or refund is written down before its request leaves
// the till, and closed when its outcome is settled (a result, a definitive refusal, the cashier's or
// the administrator's decision). An attempt still open at the next start means the program died or
// the cashier walked away while the money's fate was unknown: the till shows it until it is settled,
// so a customer is never charged twice and a charged sale is never lost.

#include "terminals/terminal.h"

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
    // What is needed to record the outcome if the money turns out to have moved: purchase, the sale
    // (the receipt); refund, the refund request. Given by the view's opener.
    QJsonObject sale;
    // refund: the refunded card payment's TerminalResult (a manual result takes its fields).
    QJsonObject payment;
    // The terminal's (or the administrator's) result once known, while the sale or refund it belongs
    // to is not yet stored: the money moved, only the record is missing.
    QJsonObject result;

    [[nodiscard]] bool hasResult() const { return !result.isEmpty(); }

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
    // Keeps the result with the attempt until the sale or refund is stored and the attempt settled.
    void setResult(const QString &id, const TerminalResult &result);
    // Removes the attempt: its outcome is known and recorded elsewhere (or nothing happened).
    void settle(const QString &id);
    // Oldest first. An attempt whose sale or refund is stored already (the program stopped between
    // storing it and settling) is settled here.
    [[nodiscard]] QList<TerminalAttempt> openAttempts();
    // An open purchase for this sale: a second one must not start.
    [[nodiscard]] bool hasOpenPurchase(const QString &saleUuid);
    // An open refund of this receipt: its lines and money may be gone already.
    [[nodiscard]] bool hasOpenRefund(const QString &receiptUuid);
    // The attempt's sale (a receipt under its sale uuid) or refund (one carrying its id) is stored.
    [[nodiscard]] bool isRecorded(const TerminalAttempt &attempt);

    static inline const QString kKey = QStringLiteral("terminalAttempts");

private:
    [[nodiscard]] QList<TerminalAttempt> read();
    void write(const QList<TerminalAttempt> &attempts);

    LocalStore &m_store;
    const Clock &m_clock;
};

} // namespace kassa
