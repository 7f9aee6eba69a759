#pragma once

// The server object the application root talks to: the shop's back-office server for a linked till,
// or the in-process demo backend. Every call may throw ApiError.

#include "apierror.h"

#include <QJsonArray>
#include <QJsonObject>
#include <qcoro/qcorotask.h>

namespace kassa {

class Backend {
public:
    virtual ~Backend() = default;

    virtual QCoro::Task<QJsonObject> bootstrap() = 0;
    // The cashiers offered at login: id and name each.
    virtual QCoro::Task<QJsonArray> cashiers() = 0;
    virtual QCoro::Task<QJsonObject> cashier(QString id) = 0;
    // items, priceTiers, quickSections
    virtual QCoro::Task<QJsonObject> catalog() = 0;
    virtual QCoro::Task<QJsonArray> clients() = 0;
    virtual QCoro::Task<QJsonArray> cards() = 0;
};

} // namespace kassa
