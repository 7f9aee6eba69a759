#pragma once

// The receipt numbering and a receipt's assembly from the sale's state at the moment of payment.

#include "core/records/receipt.h"

#include <QJsonObject>
#include <optional>

namespace kassa {

class CardState;
class Clock;
class LocalStore;

// The next receipt number of this till, written back before it is handed out so that a number is
// never given twice, whatever happens to the sale afterwards. Throws StoreError.
[[nodiscard]] int takeNextReceiptNo(LocalStore &store);

// A per-device counter under `key` (0 when absent); none when its stored value is damaged or not a
// whole number from 0 on, which is then set aside. Throws StoreError for any other store failure.
[[nodiscard]] std::optional<int> readCounter(LocalStore &store, const QString &key);

// What the sale screen knows when the tender is confirmed.
struct SaleSnapshot {
    QJsonObject cashier; // id and name of the logged-in cashier
    QString priceTierCode;
    QList<CartLine> lines;
    QList<Payment> payments; // the payment dialog's; empty for a sale paid wholly by bonus
    double change = 0;
    std::optional<Party> customer;
    double total = 0; // amount after the card discount
    std::optional<ReceiptCard> card;
    double discount = 0;
    double bonusSpent = 0;
    double bonusAccrued = 0;
    std::optional<Party> seller;
};

// The sale on screen now: the cart's lines and the card's amounts, before any tender.
[[nodiscard]] SaleSnapshot saleAsItStands(const QJsonObject &cashier, const QString &priceTierCode,
    const std::vector<CartLine> &lines, const CardState &cards);

// A new pending receipt with a new uuid, stamped now. The bonus spent joins the payments last; a sale
// left with no payment at all (nothing to pay) gets the single cash entry of 0.
[[nodiscard]] Receipt makeReceipt(const SaleSnapshot &sale, int receiptNo, const Clock &clock);

} // namespace kassa
