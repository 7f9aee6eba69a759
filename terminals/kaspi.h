#pragma once

// The Kaspi Smart POS integration interface (version 2): every request a GET with its parameters in
// the query, an envelope with a status code, and payments and refunds as terminal processes the till
// polls until they end. A protected terminal takes an access token that is refreshed before it runs out.

#include "terminals/terminalops.h"

namespace kassa {

namespace kaspi {
inline constexpr qint64 kRegisterTimeoutMs = 120'000;
inline constexpr qint64 kRefreshTimeoutMs = 15'000;
inline constexpr qint64 kStartTimeoutMs = 15'000;
inline constexpr qint64 kStatusTimeoutMs = 10'000;
inline constexpr qint64 kActualizeTimeoutMs = 15'000;
inline constexpr qint64 kDeviceInfoTimeoutMs = 5'000;
inline constexpr qint64 kPollPauseMs = 1'000;
inline constexpr qint64 kPollDeadlineMs = 330'000;
inline constexpr qint64 kActualizeGapMs = 10'000;
inline constexpr qint64 kRefreshWithinMs = 3'600'000;
inline constexpr qint64 kAssumedTokenLifeMs = 23LL * 3'600'000;
} // namespace kaspi

QCoro::Task<TerminalResult> kaspiPurchase(
    TerminalLink &link, TerminalRecord terminal, qint64 amount, TerminalCall call);
QCoro::Task<TerminalResult> kaspiRefund(
    TerminalLink &link, TerminalRecord terminal, qint64 amount, TerminalResult payment, TerminalCall call);
// Device info: the terminal's identifier, if it gave one.
QCoro::Task<std::optional<QString>> kaspiTest(TerminalLink &link, TerminalRecord terminal, CancelPtr cancel);
QCoro::Task<TerminalResult> kaspiRecheck(
    TerminalLink &link, TerminalRecord terminal, QString processId, QString devavName);
// The record with fresh tokens, stored at once; the record unchanged when no refresh is due. The cancel
// signal (none for a recheck) ends the refresh at once: no payment has started yet.
QCoro::Task<TerminalRecord> kaspiRefreshToken(
    TerminalLink &link, TerminalRecord terminal, QString devavName, CancelPtr cancel = {});

// The token expiry from an answer's expirationDate ("2026-12-17 10:00:00" or ISO 8601, local time) as
// ISO 8601 text; now plus 23 hours when it is missing or unreadable.
[[nodiscard]] QString kaspiExpiry(const QJsonValue &expirationDate, const Clock &clock);

} // namespace kassa
