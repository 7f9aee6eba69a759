#pragma once

// The outbox pass: receipts, refunds, cash moves and session events go to the server one at a time,
// oldest first; each becomes "synced", or "error" when the server refuses it for good, or stays
// "pending" for the next pass when the failure may pass.

#include "core/records/cashmove.h"
#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "core/records/sessionevent.h"
#include "core/server/backend.h"

#include <functional>

namespace kassa {

class Clock;
class LocalStore;

// The wire payloads built from the stored records.
[[nodiscard]] QJsonObject salePayload(const Receipt &receipt);
[[nodiscard]] QJsonObject refundPayload(const Refund &refund);
[[nodiscard]] QJsonObject sessionEventPayload(const SessionEvent &event);
[[nodiscard]] QJsonObject cashMovePayload(const CashMove &move);

// Store failures while marking a record "error" end the pass by throwing StoreError.
QCoro::Task<SyncReport> runSyncPass(Backend &api, LocalStore &store);

// After this long a pass starts no new request: each request is bounded by its own deadline, and a
// server slow enough to use most of it for every record must not hold the queue (and the busy mark
// that keeps other passes out) for the length of the whole backlog.
inline constexpr qint64 kPassBudgetMs = 60'000;

// The pass the till runs: runSyncPass ending after budgetMs on the clock; what is left waits for
// the next pass.
[[nodiscard]] std::function<QCoro::Task<SyncReport>(Backend &, LocalStore &)> boundedSyncPass(
    const Clock &clock, qint64 budgetMs = kPassBudgetMs);

} // namespace kassa
