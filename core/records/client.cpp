/*
 * Maps a client between its JSON record and typed fields, writing the fields back over a copy of
 * the received record so that others survive.
 */
#include "core/records/client.h"

namespace kassa {

Client Client::fromJson(const QJsonObject &json)
{
    Client client;
    client.id = json.value(QLatin1String("_id")).toString();
    client.name = json.value(QLatin1String("name")).toString();
    client.phone = json.value(QLatin1String("phone")).toString();
    client.debt = json.value(QLatin1String("debt")).toDouble();
    client.original = json;
    return client;
}

QJsonObject Client::toJson() const
{
    QJsonObject json = original;
    json.insert(QLatin1String("_id"), id);
    json.insert(QLatin1String("name"), name);
    // Removed explicitly, because the copy may still hold the earlier number.
    if (phone.isEmpty())
        json.remove(QLatin1String("phone"));
    else
        json.insert(QLatin1String("phone"), phone);
    json.insert(QLatin1String("debt"), debt);
    return json;
}

} // namespace kassa
