/*
 * Creates cash drawer moves and converts them to and from their stored form. make fixes the
 * identifier, the rounded amount and the time once; toJson and fromJson then carry them unchanged,
 * so a reloaded move keeps the uuid it was created with.
 */
#include "core/records/cashmove.h"

#include "core/money/money.h"
#include "core/money/uuid.h"
#include "core/records/jsonfields.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

namespace kassa {

CashMove CashMove::make(const QString &kind, double amount, const QJsonObject &admin, const Clock &clock)
{
    // The status is not set below: it stays "pending" from the member's initial value.
    CashMove move;
    move.uuid = newUuid();
    move.kind = kind;
    move.amount = roundMoney(amount);
    // The administrator's id may be a number; idText turns it into text, as fromJson does.
    move.userId = idText(admin.value(QLatin1String("id")));
    move.userName = admin.value(QLatin1String("name")).toString();
    move.at = isoFromMs(clock.nowMs());
    return move;
}

CashMove CashMove::fromJson(const QJsonObject &json)
{
    CashMove move;
    move.uuid = json.value(QLatin1String("uuid")).toString();
    move.kind = json.value(QLatin1String("kind")).toString();
    move.amount = json.value(QLatin1String("amount")).toDouble();
    move.userId = idText(json.value(QLatin1String("userId")));
    move.userName = json.value(QLatin1String("userName")).toString();
    move.at = json.value(QLatin1String("at")).toString();
    // A record without a status replaces the initial "pending" with an empty text.
    move.status = json.value(QLatin1String("status")).toString();
    move.error = json.value(QLatin1String("error")).toString();
    return move;
}

QJsonObject CashMove::toJson() const
{
    QJsonObject json { { QLatin1String("uuid"), uuid }, { QLatin1String("kind"), kind },
        { QLatin1String("amount"), amount }, { QLatin1String("userId"), userId }, { QLatin1String("at"), at },
        { QLatin1String("status"), status } };
    insertText(json, "userName", userName);
    insertText(json, "error", error);
    return json;
}

} // namespace kassa
