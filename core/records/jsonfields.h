#pragma once

// Field helpers every record's JSON mapping shares: identifiers that come as text or as numbers, and
// text fields left out of the stored form when they have no value.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kassa {

// An identifier as text, whether it came as text or as a whole number; empty for anything else.
[[nodiscard]] QString idText(const QJsonValue &value);
// json[key] as text: a string, or a whole number written out (as identifiers sometimes come).
[[nodiscard]] QString fieldText(const QJsonObject &json, const char *key);
// Inserts the text only when it is not empty: a field without a value is left out.
void insertText(QJsonObject &json, const char *key, const QString &value);

} // namespace kassa
