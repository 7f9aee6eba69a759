#include "sale/receiptcards.h"

#include "core/money/money.h"
#include "core/records/jsonfields.h"
#include "core/time/timestamps.h"

#include <cmath>

namespace kassa {

namespace {

bool isSet(const QJsonValue &value)
{
    return !value.isNull() && !value.isUndefined() && !(value.isString() && value.toString().isEmpty());
}

} // namespace

QJsonArray cardsAfterReceipt(QJsonArray cards, const Receipt &receipt)
{
    if (!receipt.card)
        return cards;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        QJsonObject card = cards.at(i).toObject();
        if (idText(card.value(QLatin1String("_id"))) != receipt.card->id)
            continue;
        const double balance = card.value(QLatin1String("balance")).toDouble();
        card.insert(QLatin1String("balance"),
            roundMoney(balance - receipt.paidWith(QStringLiteral("bonus")) + receipt.bonusAccrued.value_or(0)));
        if (!isSet(card.value(QLatin1String("activatedAt"))))
            card.insert(QLatin1String("activatedAt"), receipt.createdAt);
        if (!isSet(card.value(QLatin1String("expiresAt")))) {
            const double validDays = card.value(QLatin1String("validDays")).toDouble();
            const qint64 soldAt = msFromIso(receipt.createdAt);
            if (validDays != 0 && soldAt >= 0)
                card.insert(QLatin1String("expiresAt"), isoFromMs(soldAt + std::llround(validDays * kDayMs)));
            else
                card.insert(QLatin1String("expiresAt"), QJsonValue::Null);
        }
        cards.replace(i, card);
        break;
    }
    return cards;
}

} // namespace kassa
