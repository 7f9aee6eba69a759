/*
 * Hands out receipt numbers from a counter kept in the store and assembles the receipt record of a
 * sale. saleAsItStands() copies the cart and the card's amounts into a snapshot, leaving payments,
 * change and customer at their defaults; makeReceipt() joins a snapshot with a number into a
 * pending receipt. Neither of these two touches the store.
 */
#include "sale/receiptmaking.h"

#include "core/log/log.h"
#include "core/money/uuid.h"
#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/cardstate.h"

#include <cmath>
#include <limits>

namespace kassa {

namespace {

// The counter as stored: a whole number from 0 on (older tills may have written it as text).
std::optional<int> counterOf(const QJsonValue &stored)
{
    bool ok = false;
    qint64 value = 0;
    if (stored.isDouble()) {
        const double number = stored.toDouble();
        // Compared as a double first: a number beyond qint64 cannot be converted at all.
        ok = number == std::floor(number) && number >= 0 && number < std::numeric_limits<int>::max();
        value = ok ? qint64(number) : 0;
    } else if (stored.isString()) {
        value = stored.toString().trimmed().toLongLong(&ok);
    }
    // The largest int is refused as well, which leaves room for the + 1 in takeNextReceiptNo().
    // Text such as " 41 " gives 41, while "41a" or an empty text fails through ok.
    if (!ok || value < 0 || value >= std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

std::optional<int> readCounter(LocalStore &store, const QString &key)
{
    std::optional<int> counter;
    try {
        const auto stored = store.getKV(key);
        counter = stored ? counterOf(*stored) : 0;
    } catch (const StoreError &error) {
        // Damage is the one failure handled here: counter stays empty and the key is set aside
        // below. Any other goes to the caller, so a passing store error does not discard a good
        // counter.
        if (error.reason != StoreError::Reason::Damaged)
            throw;
    }
    if (!counter)
        store.setAside(key);
    return counter;
}

int takeNextReceiptNo(LocalStore &store)
{
    const QString key = QStringLiteral("receiptNo");
    std::optional<int> last = readCounter(store, key);
    if (!last) {
        // A counter that cannot be read must not stop selling, nor hand out numbers already used:
        // it goes on from the highest number on a stored receipt, its text kept aside.
        last = store.maxReceiptNo();
        qCWarning(lcStore) << "the receipt counter was damaged; numbering goes on after" << *last;
    }
    // A stored 41 gives 42, and an absent counter, read as 0, gives 1. If the write throws, no
    // number is returned.
    const int next = *last + 1;
    store.setKV(key, next);
    return next;
}

SaleSnapshot saleAsItStands(const QJsonObject &cashier, const QString &priceTierCode,
    const std::vector<CartLine> &lines, const CardState &cards)
{
    const SaleAmounts &amounts = cards.amounts();
    SaleSnapshot snapshot;
    snapshot.cashier = cashier;
    snapshot.priceTierCode = priceTierCode;
    snapshot.lines = QList<CartLine>(lines.begin(), lines.end());
    snapshot.total = amounts.afterDiscount;
    // Without an applied card the discount and bonus amounts stay 0.
    if (const auto &card = cards.appliedCard()) {
        snapshot.card = ReceiptCard::fromCard(card->toJson());
        snapshot.discount = amounts.discount;
        snapshot.bonusSpent = amounts.bonusSpent;
        snapshot.bonusAccrued = amounts.bonusAccrued;
    }
    if (const auto &seller = cards.seller())
        snapshot.seller = Party { seller->id, seller->name };
    return snapshot;
}

Receipt makeReceipt(const SaleSnapshot &sale, int receiptNo, const Clock &clock)
{
    Receipt receipt;
    receipt.uuid = newUuid();
    receipt.receiptNo = receiptNo;
    receipt.createdAt = clock.nowIso();
    receipt.cashierId = idText(sale.cashier.value(QLatin1String("id")));
    receipt.cashierName = sale.cashier.value(QLatin1String("name")).toString();
    receipt.priceTierCode = sale.priceTierCode;
    receipt.customer = sale.customer;
    receipt.lines = sale.lines;
    receipt.payments = sale.payments;
    // Added before the check for no payments: a sale of 300 paid wholly by bonus gets one bonus
    // entry of 300 and no cash entry of 0.
    if (sale.bonusSpent > 0)
        receipt.payments.append({ QStringLiteral("bonus"), sale.bonusSpent, std::nullopt, {} });
    if (receipt.payments.isEmpty())
        receipt.payments.append({ QStringLiteral("cash"), 0, 0.0, {} });
    // Sorted once both possible additions are in.
    sortPayments(receipt.payments);
    receipt.total = sale.total;
    receipt.change = sale.change;
    receipt.status = QStringLiteral("pending");
    receipt.card = sale.card;
    if (sale.card && sale.discount > 0)
        receipt.discount = sale.discount;
    // Accrual is recorded for the "cashback" kind alone, even if the snapshot carries an amount
    // for another card.
    if (sale.card && sale.card->kind == QLatin1String("cashback"))
        receipt.bonusAccrued = sale.bonusAccrued;
    receipt.seller = sale.seller;
    return receipt;
}

} // namespace kassa
