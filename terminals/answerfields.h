#pragma once

// Reading a terminal's answer fields: terminals send identifiers and codes sometimes as text and
// sometimes as numbers, and any field may be missing or of another type.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace kassa {

// The field as text (a number in its plain form); empty when missing or of another type.
[[nodiscard]] inline QString answerText(const QJsonObject &json, QLatin1StringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

// The field when it is an object, else an empty one.
[[nodiscard]] inline QJsonObject answerObject(const QJsonObject &json, QLatin1StringView key)
{
    return json.value(key).toObject();
}

} // namespace kassa
