/*
 * Maps a card between its JSON record and typed fields. fromJson keeps the received record, and
 * toJson starts from that copy and lays the current fields over it, so changes to the fields are
 * written while unknown ones pass through. For that reason the put helpers must delete as well as
 * insert.
 */
#include "core/records/card.h"

#include "core/time/timestamps.h"

namespace kassa {

namespace {

// Keeps a stored 0 apart from a missing value; null and numeric text give none.
std::optional<double> number(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// An empty text removes the field. Merely skipping it would let the old value from the received
// record survive after the field was cleared.
void put(QJsonObject &json, QLatin1String name, const QString &text)
{
    if (text.isEmpty())
        json.remove(name);
    else
        json.insert(name, text);
}

void put(QJsonObject &json, QLatin1String name, std::optional<double> value)
{
    if (value)
        json.insert(name, *value);
    else
        json.remove(name);
}

} // namespace

bool Card::isExpiredAt(qint64 nowMs) const
{
    if (expiresAt.isEmpty())
        return false;
    const qint64 end = msFromIso(expiresAt);
    // A negative result is taken as an unreadable time stamp and never expires the card. The
    // comparison is strict: a card whose end equals nowMs is still valid.
    return end >= 0 && end < nowMs;
}

Card Card::fromJson(const QJsonObject &json)
{
    Card card;
    card.id = json.value(QLatin1String("_id")).toString();
    card.code = json.value(QLatin1String("code")).toString();
    card.kind = json.value(QLatin1String("kind")).toString();
    card.percent = number(json.value(QLatin1String("percent")));
    card.validDays = number(json.value(QLatin1String("validDays")));
    card.activatedAt = json.value(QLatin1String("activatedAt")).toString();
    card.expiresAt = json.value(QLatin1String("expiresAt")).toString();
    card.balance = json.value(QLatin1String("balance")).toDouble();
    card.holder = json.value(QLatin1String("holder")).toString();
    card.clientId = json.value(QLatin1String("clientId")).toString();
    card.userId = json.value(QLatin1String("userId")).toString();
    card.original = json;
    return card;
}

QJsonObject Card::toJson() const
{
    QJsonObject json = original;
    put(json, QLatin1String("_id"), id);
    put(json, QLatin1String("code"), code);
    put(json, QLatin1String("kind"), kind);
    put(json, QLatin1String("percent"), percent);
    put(json, QLatin1String("validDays"), validDays);
    put(json, QLatin1String("activatedAt"), activatedAt);
    put(json, QLatin1String("expiresAt"), expiresAt);
    // The balance is written even when it is 0, also if the received record had none.
    json.insert(QLatin1String("balance"), balance);
    put(json, QLatin1String("holder"), holder);
    put(json, QLatin1String("clientId"), clientId);
    put(json, QLatin1String("userId"), userId);
    return json;
}

} // namespace kassa
