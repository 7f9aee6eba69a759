#pragma once

// A move of the cash drawer by an administrator: an opening count ("set"), a deposit ("in") or a
// withdrawal ("out"), stored and sent to the server through the outbox.

#include <QJsonObject>
#include <QString>

namespace kassa {

class Clock;

struct CashMove {
    QString uuid; // sent as clientUuid
    QString kind; // "set", "in" or "out"
    double amount = 0;
    QString userId;
    QString userName; // kept on the till only
    QString at;
    QString status = QStringLiteral("pending");
    QString error; // the server's refusal, only with "error"

    // A pending move by this administrator (`id` and `name`), made now; the amount is rounded.
    [[nodiscard]] static CashMove make(
        const QString &kind, double amount, const QJsonObject &admin, const Clock &clock);
    [[nodiscard]] static CashMove fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const CashMove &) const = default;
};

} // namespace kassa
