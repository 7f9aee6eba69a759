#include "sale/heldsale.h"

#include "core/money/money.h"
#include "core/money/uuid.h"
#include "core/records/jsonfields.h"
#include "core/time/clock.h"

#include <QJsonArray>

namespace kassa {

HeldSale HeldSale::fromJson(const QJsonObject &json)
{
    HeldSale held;
    held.id = json.value(QLatin1String("id")).toString();
    held.createdAt = json.value(QLatin1String("createdAt")).toString();
    held.cashierName = json.value(QLatin1String("cashierName")).toString();
    held.priceTierCode = json.value(QLatin1String("priceTierCode")).toString();
    for (const QJsonValue &line : json.value(QLatin1String("lines")).toArray())
        held.lines.append(CartLine::fromJson(line.toObject()));
    held.attemptSaleUuid = json.value(QLatin1String("attemptSaleUuid")).toString();
    return held;
}

QJsonObject HeldSale::toJson() const
{
    QJsonArray lineArray;
    for (const CartLine &line : lines)
        lineArray.append(line.toJson());
    QJsonObject json { { QLatin1String("id"), id }, { QLatin1String("createdAt"), createdAt },
        { QLatin1String("cashierName"), cashierName }, { QLatin1String("priceTierCode"), priceTierCode },
        { QLatin1String("lines"), lineArray } };
    insertText(json, "attemptSaleUuid", attemptSaleUuid);
    return json;
}

double HeldSale::sum() const
{
    double total = 0;
    for (const CartLine &line : lines)
        total += lineSum(line.price, line.qty);
    return roundMoney(total);
}

HeldSale makeHeldSale(
    const QList<CartLine> &lines, const QString &priceTierCode, const QString &cashierName, const Clock &clock)
{
    return { newUuid(), clock.nowIso(), cashierName, priceTierCode, lines, {} };
}

QString tierAfterRestore(const QString &heldTierCode, const QStringList &tierCodes, const QString &defaultTierCode)
{
    return tierCodes.contains(heldTierCode) ? heldTierCode : defaultTierCode;
}

} // namespace kassa
