#pragma once

// The outbox pass: receipts, refunds, cash moves and session events go to the server one at a time,
// oldest first; each becomes "synced", or "error" when the server refuses it for good, or stays
// "pending" for the next pass when the failure may pass.

#include "server/backend.h"

namespace kassa {

class LocalStore;

// The wire payloads built from the stored records.
[[nodiscard]] QJsonObject salePayload(const QJsonObject &receipt);
[[nodiscard]] QJsonObject refundPayload(const QJsonObject &refund);
[[nodiscard]] QJsonObject sessionEventPayload(const QJsonObject &event);
[[nodiscard]] QJsonObject cashMovePayload(const QJsonObject &move);

// Store failures while marking a record "error" end the pass by throwing StoreError.
QCoro::Task<SyncReport> runSyncPass(Backend &api, LocalStore &store);

} // namespace kassa
