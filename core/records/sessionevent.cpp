/*
 * Creates the record of a shift's opening or closing and converts it to and from JSON. make()
 * stamps a new event with an id and the time of the given clock, and the default status "pending"
 * stays until something else sets it.
 */
#include "core/records/sessionevent.h"

#include "core/money/uuid.h"
#include "core/records/jsonfields.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

namespace kassa {

SessionEvent SessionEvent::make(const QString &kind, const QString &cashierId, const Clock &clock)
{
    SessionEvent event;
    // The id is made once here and stored with the event, so a record read back and sent again
    // carries the same one.
    event.uuid = newUuid();
    event.kind = kind;
    event.cashierId = cashierId;
    event.at = isoFromMs(clock.nowMs());
    return event;
}

SessionEvent SessionEvent::fromJson(const QJsonObject &json)
{
    SessionEvent event;
    event.uuid = json.value(QLatin1String("uuid")).toString();
    event.kind = json.value(QLatin1String("kind")).toString();
    event.cashierId = json.value(QLatin1String("cashierId")).toString();
    event.at = json.value(QLatin1String("at")).toString();
    event.status = json.value(QLatin1String("status")).toString();
    event.error = json.value(QLatin1String("error")).toString();
    return event;
}

QJsonObject SessionEvent::toJson() const
{
    QJsonObject json { { QLatin1String("uuid"), uuid }, { QLatin1String("kind"), kind },
        { QLatin1String("cashierId"), cashierId }, { QLatin1String("at"), at }, { QLatin1String("status"), status } };
    insertText(json, "error", error);
    return json;
}

} // namespace kassa
