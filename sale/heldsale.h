#pragma once

// A sale put aside so the queue can move on: the cart lines and the tier, kept in the store until a
// cashier of this till brings it back or deletes it.

#include "core/records/cartline.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kassa {

class Clock;

struct HeldSale {
    QString id;
    QString createdAt;
    QString cashierName;
    QString priceTierCode;
    QList<CartLine> lines; // exactly as they were: keys, hand-set prices and all
    // Held while a card payment of this very cart was open (the cashier was dropped or the till
    // relinked): the sale uuid of that payment. It comes back only once the payment is known not to
    // have gone through; a charged one is a stored receipt already.
    QString attemptSaleUuid;

    [[nodiscard]] static HeldSale fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    // The rounded sum of the line sums.
    [[nodiscard]] double sum() const;
};

[[nodiscard]] HeldSale makeHeldSale(
    const QList<CartLine> &lines, const QString &priceTierCode, const QString &cashierName, const Clock &clock);

// The active tier after a restore: the held tier while the shop still has it, else the default tier.
[[nodiscard]] QString tierAfterRestore(
    const QString &heldTierCode, const QStringList &tierCodes, const QString &defaultTierCode);

} // namespace kassa
