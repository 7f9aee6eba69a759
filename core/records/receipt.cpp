/*
 * Converts receipts and their parts (payments, people, the card used) to and from stored JSON, and
 * sums and orders payments. Receipt::fromJson and Receipt::toJson hand each part to that part's
 * own pair of functions, so a field added to a part has to go into both of them. toJson builds a
 * new object from the known fields; unlike a card or client record, a receipt does not carry
 * unknown fields through.
 */
#include "core/records/receipt.h"

#include "core/records/jsonfields.h"

#include <QJsonArray>
#include <algorithm>

namespace kassa {

namespace {

const QLatin1String kCash("cash");
const QLatin1String kCard("card");
const QLatin1String kDebt("debt");
const QLatin1String kBonus("bonus");

// Server ids arrive as texts, sometimes as numbers.
std::optional<double> optionalNumber(const QJsonValue &value)
{
    // A 0 counts as present; a missing field, null or numeric text gives none, and toJson then
    // leaves the field out again.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// The sort order of payment methods for sortPayments: cash, card, debt, bonus, then anything else.
int methodRank(const QString &method)
{
    if (method == kCash)
        return 0;
    if (method == kCard)
        return 1;
    if (method == kDebt)
        return 2;
    if (method == kBonus)
        return 3;
    return 4;
}

} // namespace

Payment Payment::fromJson(const QJsonObject &json)
{
    Payment payment;
    payment.method = json.value(QLatin1String("method")).toString();
    payment.amount = json.value(QLatin1String("amount")).toDouble();
    payment.tendered = optionalNumber(json.value(QLatin1String("tendered")));
    // The terminal's data is taken over as it came, without reading its contents. Anything but an
    // object is ignored, and toJson applies the same test.
    const QJsonValue terminal = json.value(QLatin1String("terminal"));
    if (terminal.isObject())
        payment.terminal = terminal;
    return payment;
}

QJsonObject Payment::toJson() const
{
    QJsonObject json { { QLatin1String("method"), method }, { QLatin1String("amount"), amount } };
    // Tests presence, not value, so a tendered amount of 0 is stored too.
    if (tendered)
        json.insert(QLatin1String("tendered"), *tendered);
    if (terminal.isObject())
        json.insert(QLatin1String("terminal"), terminal);
    return json;
}

// Gives none unless the value is an object. An object without fields still gives a party, with
// empty id and name.
std::optional<Party> Party::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    return Party { idText(object.value(QLatin1String("_id"))), object.value(QLatin1String("name")).toString() };
}

QJsonObject Party::toJson() const
{
    return { { QLatin1String("_id"), id }, { QLatin1String("name"), name } };
}

// Narrows a full card record to the five fields a receipt keeps, so later changes to the card,
// such as its balance, do not touch the receipt.
ReceiptCard ReceiptCard::fromCard(const QJsonObject &card)
{
    return { idText(card.value(QLatin1String("_id"))), card.value(QLatin1String("code")).toString(),
        card.value(QLatin1String("kind")).toString(), optionalNumber(card.value(QLatin1String("percent"))),
        card.value(QLatin1String("holder")).toString() };
}

std::optional<ReceiptCard> ReceiptCard::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    // The stored form uses the same field names as a card record, so one reader serves both.
    // Renaming a field in toJson would break this.
    return fromCard(json.toObject());
}

QJsonObject ReceiptCard::toJson() const
{
    QJsonObject json { { QLatin1String("_id"), id }, { QLatin1String("code"), code }, { QLatin1String("kind"), kind } };
    if (percent)
        json.insert(QLatin1String("percent"), *percent);
    insertText(json, "holder", holder);
    return json;
}

Receipt Receipt::fromJson(const QJsonObject &json)
{
    Receipt receipt;
    receipt.uuid = json.value(QLatin1String("uuid")).toString();
    // toInt gives 0 when the field is missing, is text or is not a whole number.
    receipt.receiptNo = json.value(QLatin1String("receiptNo")).toInt();
    receipt.createdAt = json.value(QLatin1String("createdAt")).toString();
    receipt.cashierId = idText(json.value(QLatin1String("cashierId")));
    receipt.cashierName = json.value(QLatin1String("cashierName")).toString();
    receipt.priceTierCode = json.value(QLatin1String("priceTierCode")).toString();
    receipt.customer = Party::fromJson(json.value(QLatin1String("customer")));
    // An element that is not an object still adds a line, with empty texts and zero amounts; the
    // number of lines stays that of the array. Payments below behave the same way.
    for (const QJsonValue &line : json.value(QLatin1String("lines")).toArray())
        receipt.lines.append(CartLine::fromJson(line.toObject()));
    for (const QJsonValue &payment : json.value(QLatin1String("payments")).toArray())
        receipt.payments.append(Payment::fromJson(payment.toObject()));
    receipt.total = json.value(QLatin1String("total")).toDouble();
    receipt.change = json.value(QLatin1String("change")).toDouble();
    receipt.status = json.value(QLatin1String("status")).toString();
    receipt.card = ReceiptCard::fromJson(json.value(QLatin1String("card")));
    receipt.discount = optionalNumber(json.value(QLatin1String("discount")));
    receipt.bonusAccrued = optionalNumber(json.value(QLatin1String("bonusAccrued")));
    receipt.seller = Party::fromJson(json.value(QLatin1String("seller")));
    receipt.serverId = json.value(QLatin1String("serverId")).toString();
    receipt.error = json.value(QLatin1String("error")).toString();
    return receipt;
}

QJsonObject Receipt::toJson() const
{
    // These fields are written even when empty or 0. The optional ones follow only when they have
    // a value, so reading the result back gives none for them again.
    QJsonObject json { { QLatin1String("uuid"), uuid }, { QLatin1String("receiptNo"), receiptNo },
        { QLatin1String("createdAt"), createdAt }, { QLatin1String("cashierId"), cashierId },
        { QLatin1String("cashierName"), cashierName }, { QLatin1String("priceTierCode"), priceTierCode },
        { QLatin1String("total"), total }, { QLatin1String("change"), change }, { QLatin1String("status"), status } };
    if (customer)
        json.insert(QLatin1String("customer"), customer->toJson());
    QJsonArray lineArray;
    for (const CartLine &line : lines)
        lineArray.append(line.toJson());
    // Written even when there are no lines, as an empty array; the same holds for payments.
    json.insert(QLatin1String("lines"), lineArray);
    QJsonArray paymentArray;
    for (const Payment &payment : payments)
        paymentArray.append(payment.toJson());
    json.insert(QLatin1String("payments"), paymentArray);
    if (card)
        json.insert(QLatin1String("card"), card->toJson());
    if (discount)
        json.insert(QLatin1String("discount"), *discount);
    if (bonusAccrued)
        json.insert(QLatin1String("bonusAccrued"), *bonusAccrued);
    if (seller)
        json.insert(QLatin1String("seller"), seller->toJson());
    // Left out while empty; fromJson reads a missing text as empty, so nothing is lost.
    insertText(json, "serverId", serverId);
    insertText(json, "error", error);
    return json;
}

// Adds up all payments of one method, since a receipt may hold several: card 300 and card 200 give
// 500. The amounts are counted, not what was tendered, and a method that does not occur gives 0.
// The name must match exactly, including case.
double Receipt::paidWith(const QString &method) const
{
    double sum = 0;
    for (const Payment &payment : payments) {
        if (payment.method == method)
            sum += payment.amount;
    }
    return sum;
}

void sortPayments(QList<Payment> &payments)
{
    // The sort must be stable so that payments of equal rank keep their order: card A, cash, card
    // B becomes cash, card A, card B. Unknown methods share rank 4 and so stay in their given
    // order at the end.
    std::stable_sort(payments.begin(), payments.end(),
        [](const Payment &a, const Payment &b) { return methodRank(a.method) < methodRank(b.method); });
}

} // namespace kassa
