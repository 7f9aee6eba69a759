#pragma once

// The one request function every call to the shop's server goes through: JSON in and out, an
// absolute time-out up to the response head, and ApiError for every failure the caller must handle.

#include "server/apierror.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace kassa {

class Clock;

struct RequestOptions {
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 timeoutMs = 12'000;
};

// None for an empty (or unreadable) body of a 2xx answer. Throws ApiError.
QCoro::Task<std::optional<QJsonValue>> sendRequest(
    QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options);

// "shop.example/" gives "https://shop.example/api"; letter case of the scheme and "/api" is kept.
[[nodiscard]] QString normaliseBaseUrl(const QString &address);

inline const QString kNoConnection = QStringLiteral("Нет связи с сервером");

} // namespace kassa
