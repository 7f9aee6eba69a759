#pragma once

// The one request function every call to the shop's server goes through: JSON in and out, an
// absolute time-out over the whole exchange (head and body), and ApiError for every failure the
// caller must handle.

#include "core/server/apierror.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace kassa {

class Clock;

// Whether a 2xx answer is the one the call expects: the body as it came, and its JSON when it parsed.
using AnswerCheck = std::function<bool(const QByteArray &body, const std::optional<QJsonValue> &json)>;

struct RequestOptions {
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 timeoutMs = 12'000;
    // An answer longer than this is refused as soon as its head announces it, or as soon as that many
    // bytes have come: a proxy or a broken server must not fill the till's memory.
    qint64 maxAnswerBytes = 32LL * 1024 * 1024;
    // When set, a 2xx answer it refuses (a proxy's login page, a cut or foreign body) is an ApiError
    // with bodyLost: the server's verdict did not reach the till.
    AnswerCheck expect;
};

// None for an empty (or unreadable) body of a 2xx answer. Throws ApiError; a reply that ended
// before its announced length, or did not end within timeoutMs, throws with status 0 before the
// head and with bodyLost after it; so does an answer longer than maxAnswerBytes (kAnswerTooLarge).
QCoro::Task<std::optional<QJsonValue>> sendRequest(
    QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options);

// The body of a 2xx answer as it came, unparsed (expect is asked with no JSON); otherwise as sendRequest.
QCoro::Task<QByteArray> sendRequestText(QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options);

// "shop.example/" gives "https://shop.example/api"; letter case of the scheme and "/api" is kept.
[[nodiscard]] QString normaliseBaseUrl(const QString &address);

inline const QString kNoConnection = QStringLiteral("Нет связи с сервером");
inline const QString kAnswerTooLarge = QStringLiteral("Слишком большой ответ сервера");

// The start of an answer body fit for the log: at most maxBytes, control characters shown as "·".
[[nodiscard]] QString bodyPreview(const QByteArray &body, int maxBytes = 120);

} // namespace kassa
