#pragma once

// A customer card as the till keeps it: discount, cashback or employee. The server's whole record is
// kept, so writing the cached list back loses no field the till does not read.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kassa {

struct Card {
    QString id; // `_id`
    QString code; // the scanned code
    QString kind; // "discount", "cashback" or "employee"
    std::optional<double> percent;
    std::optional<double> validDays; // counted from the first use
    QString activatedAt; // time stamp, empty when not yet used
    QString expiresAt; // time stamp, empty when without end
    double balance = 0; // bonus of a cashback card
    QString holder;
    QString clientId;
    QString userId; // employee cards: the staff member
    QJsonObject original; // the record as received

    [[nodiscard]] bool isDiscount() const { return kind == QLatin1String("discount"); }
    [[nodiscard]] bool isCashback() const { return kind == QLatin1String("cashback"); }
    [[nodiscard]] bool isEmployee() const { return kind == QLatin1String("employee"); }
    // null counts as 0
    [[nodiscard]] double percentValue() const { return percent.value_or(0); }
    // True when expiresAt is set and lies before nowMs; an unreadable time stamp is no end.
    [[nodiscard]] bool isExpiredAt(qint64 nowMs) const;

    // Fields of a wrong type read as not set.
    [[nodiscard]] static Card fromJson(const QJsonObject &json);
    // The received record with the known fields as they are now; those without value are left out.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace kassa
