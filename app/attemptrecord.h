#pragma once

// What a terminal attempt keeps of its sale or refund (attempt.sale), so that an outcome settled
// later, even after a restart, is recorded as the receipt or refund it would have been.
// Purchase: the receipt as it would be stored, numbered 0 (the number is taken when it is recorded).
// Refund: the refunded receipt, the refund request and its approver.

#include "core/records/receipt.h"
#include "sale/refundrules.h"
#include "terminals/terminaljournal.h"

#include <QJsonObject>

namespace kassa {

class Clock;

[[nodiscard]] QJsonObject purchaseSnapshot(const Receipt &receipt);
[[nodiscard]] QJsonObject refundSnapshot(
    const Receipt &refunded, const RefundRequest &request, const QJsonObject &approver);

struct RefundSnapshot {
    Receipt receipt;
    RefundRequest request;
    QJsonObject approver; // `id` and `name`, or empty
};

// The receipt of a purchase whose money moved: the card payment still without a terminal result
// takes `result`, the receipt takes `receiptNo` and the attempt's sale uuid (so the journal knows it
// stored). Throws StoreError when the attempt kept no usable sale.
[[nodiscard]] Receipt receiptOfAttempt(
    const TerminalAttempt &attempt, const TerminalResult &result, int receiptNo, const Clock &clock);
// The refund of a refund attempt whose money moved, its terminal result set. Throws StoreError when
// the attempt kept no usable refund.
[[nodiscard]] RefundSnapshot refundOfAttempt(const TerminalAttempt &attempt, const TerminalResult &result);

} // namespace kassa
