#pragma once

// Time stamps are UTC ISO 8601 texts with milliseconds, always 24 characters, so text order is time
// order (the store sorts and purges on that). Screens and receipts show local time.

#include <QDate>
#include <QString>

namespace kassa {

inline constexpr qint64 kDayMs = 86'400'000;

[[nodiscard]] QString isoFromMs(qint64 msSinceEpoch);
// Milliseconds since the epoch of an ISO time text; -1 when it does not parse.
[[nodiscard]] qint64 msFromIso(const QString &iso);

// "14.12.2026, 09:05" in local time.
[[nodiscard]] QString formatDateTime(const QString &iso);
// "14.12.2026 09:05" in local time.
[[nodiscard]] QString formatReceiptTime(const QString &iso);
// "2026-12-14".
[[nodiscard]] QString dayKey(const QDate &localDate);
// The local date of a time stamp.
[[nodiscard]] QDate localDate(const QString &iso);
// "14.12.2026".
[[nodiscard]] QString formatShortDate(const QDate &localDate);

} // namespace kassa
