/*
 * Reads and writes text fields of JSON records, accepting numbers as identifiers.
 */
#include "core/records/jsonfields.h"

namespace kassa {

QString idText(const QJsonValue &value)
{
    // Fixed notation without decimals: the default format would turn 1234567 into "1.23457e+06".
    return value.isDouble() ? QString::number(value.toDouble(), 'f', 0) : value.toString();
}

QString fieldText(const QJsonObject &json, const char *key)
{
    return idText(json.value(QLatin1String(key)));
}

void insertText(QJsonObject &json, const char *key, const QString &value)
{
    if (!value.isEmpty())
        json.insert(QLatin1String(key), value);
}

} // namespace kassa
