#pragma once

// The Halyk cash-register mode of PAX and Aisino terminals: one JSON task per POST to the terminal's
// root, answered when the customer has finished; a result code in the answer's data.

#include "terminals/terminalops.h"

namespace kassa {

namespace halyk {
inline constexpr qint64 kEchoTimeoutMs = 5'000;
inline constexpr qint64 kOperationTimeoutMs = 300'000;
inline constexpr int kChannelQr = 7;
} // namespace halyk

// A purchase or refund whose answer is lost or cannot be read ends as Unknown (the customer may have
// paid); only the terminal's readable refusal or its "BAD REQUEST:" text means nothing happened.
QCoro::Task<TerminalResult> halykPurchase(TerminalLink &link, TerminalRecord terminal, qint64 amount, CancelPtr cancel);
QCoro::Task<TerminalResult> halykRefund(
    TerminalLink &link, TerminalRecord terminal, qint64 amount, TerminalResult payment, CancelPtr cancel);
// "echo": the terminal's identifier, if it gave one.
QCoro::Task<std::optional<QString>> halykTest(TerminalLink &link, TerminalRecord terminal, CancelPtr cancel);

} // namespace kassa
