/*
 * Converts between epoch milliseconds, UTC texts and the local forms shown to people. Reading goes
 * through parseIso, which moves the time to the system's zone, except in msFromIso, where the zone
 * makes no difference. Text that does not parse comes back unchanged from the two date-and-time
 * formatters, and as an invalid date from localDate.
 */
#include "core/time/timestamps.h"

#include <QDateTime>
#include <QTimeZone>

namespace kassa {

namespace {

QDateTime parseIso(const QString &iso)
{
    QDateTime utc = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!utc.isValid())
        return {};
    return utc.toLocalTime();
}

QString twoDigits(int value)
{
    // Pads to two places with zeros: 5 gives 05.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString dateFields(const QDate &date)
{
    return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.')
        + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString timeFields(const QTime &time)
{
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

} // namespace

QString isoFromMs(qint64 msSinceEpoch)
{
    // The UTC spec is what puts the Z at the end; three digits of milliseconds are written even
    // when they are zero.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

qint64 msFromIso(const QString &iso)
{
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return parsed.isValid() ? parsed.toMSecsSinceEpoch() : -1;
}

QString formatDateTime(const QString &iso)
{
    const QDateTime local = parseIso(iso);
    if (!local.isValid())
        return iso;
    return dateFields(local.date()) + QStringLiteral(", ") + timeFields(local.time());
}

QString formatReceiptTime(const QString &iso)
{
    const QDateTime local = parseIso(iso);
    if (!local.isValid())
        return iso;
    return dateFields(local.date()) + QLatin1Char(' ') + timeFields(local.time());
}

QString dayKey(const QDate &localDate)
{
    // Year first and zero-padded, so sorting the keys as text sorts them by date.
    return QStringLiteral("%1-%2-%3")
        .arg(localDate.year(), 4, 10, QLatin1Char('0'))
        .arg(localDate.month(), 2, 10, QLatin1Char('0'))
        .arg(localDate.day(), 2, 10, QLatin1Char('0'));
}

QDate localDate(const QString &iso)
{
    return parseIso(iso).date();
}

QString formatShortDate(const QDate &localDate)
{
    return dateFields(localDate);
}

} // namespace kassa
