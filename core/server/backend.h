#pragma once

// The server object the application root talks to: the shop's back-office server for a linked till,
// or the in-process demo backend. Every call may throw ApiError.

#include "core/server/apierror.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace kassa {

// What one outbox pass met, in order: each failed send (an ApiError) or an accepted sale (none),
// the receipts not yet synced afterwards, and whether it started with receipts to send.
struct SyncReport {
    std::vector<std::optional<ApiError>> events;
    int pendingCount = 0;
    bool hadPendingReceipts = false;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual QCoro::Task<QJsonObject> bootstrap() = 0;
    // The cashiers offered at login: id and name each.
    virtual QCoro::Task<QJsonArray> cashiers() = 0;
    // The cashier record for a PIN; an empty cashierId asks for whoever owns the PIN.
    virtual QCoro::Task<QJsonObject> login(QString cashierId, QString pin) = 0;
    virtual QCoro::Task<QJsonObject> cashier(QString id) = 0;
    // The catalog answer's text, unparsed: an object of items, priceTiers and quickSections. A million
    // goods come to hundreds of megabytes, so the caller parses it off the event thread (and throws
    // unexpectedAnswer(200) when it is no such object).
    virtual QCoro::Task<QByteArray> catalogText() = 0;
    virtual QCoro::Task<QJsonArray> clients() = 0;
    virtual QCoro::Task<QJsonArray> cards() = 0;

    // The outbox calls; each payload carries the record's own clientUuid.
    // The server's order record (its `_id` is the server's id of the sale).
    virtual QCoro::Task<QJsonObject> sale(QJsonObject payload) = 0;
    virtual QCoro::Task<void> refund(QJsonObject payload) = 0;
    virtual QCoro::Task<void> sessionEvent(QJsonObject payload) = 0;
    virtual QCoro::Task<void> cashMove(QJsonObject payload) = 0;
};

} // namespace kassa
