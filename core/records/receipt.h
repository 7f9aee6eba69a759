#pragma once

// A completed sale as the till stores it: the one record that printing, the receipts history, refunds,
// the shift report and the outbox all read.

#include "core/records/cartline.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace kassa {

// One part of the tender: "cash", "card", "debt" or "bonus".
struct Payment {
    QString method;
    double amount = 0;
    std::optional<double> tendered; // cash only: what the customer handed over
    QJsonValue terminal; // card only: the bank terminal's result, kept whole; undefined when none

    [[nodiscard]] static Payment fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const Payment &) const = default;
};

// `_id` and name: the client of a debt sale, the seller set by an employee card.
struct Party {
    QString id;
    QString name;

    [[nodiscard]] static std::optional<Party> fromJson(const QJsonValue &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const Party &) const = default;
};

// The applied discount or cashback card as the receipt remembers it.
struct ReceiptCard {
    QString id;
    QString code;
    QString kind;
    std::optional<double> percent;
    QString holder;

    // From a cached card record (the server's shape).
    [[nodiscard]] static ReceiptCard fromCard(const QJsonObject &card);
    [[nodiscard]] static std::optional<ReceiptCard> fromJson(const QJsonValue &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const ReceiptCard &) const = default;
};

struct Receipt {
    QString uuid;
    int receiptNo = 0;
    QString createdAt;
    QString cashierId;
    QString cashierName;
    QString priceTierCode;
    std::optional<Party> customer;
    QList<CartLine> lines;
    QList<Payment> payments; // cash, card, debt, bonus
    double total = 0; // after the card discount, before bonus
    double change = 0;
    QString status = QStringLiteral("pending");
    std::optional<ReceiptCard> card;
    std::optional<double> discount;
    std::optional<double> bonusAccrued;
    std::optional<Party> seller;
    QString serverId;
    QString error;

    [[nodiscard]] static Receipt fromJson(const QJsonObject &json);
    // Fields without a value are left out.
    [[nodiscard]] QJsonObject toJson() const;
    // The sum of the payments made with one method.
    [[nodiscard]] double paidWith(const QString &method) const;
};

// Orders payments cash, card, debt, bonus; payments of one method keep their order.
void sortPayments(QList<Payment> &payments);

} // namespace kassa
