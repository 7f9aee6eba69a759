#include "apiclient.h"

#include "synclog.h"
#include "time/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace kassa {

QString normaliseBaseUrl(const QString &address)
{
    QString base = address.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        base.prepend(QStringLiteral("https://"));
    if (!base.endsWith(QLatin1String("/api"), Qt::CaseInsensitive))
        base.append(QStringLiteral("/api"));
    return base;
}

QCoro::Task<std::optional<QJsonValue>> sendRequest(
    QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    // Redirects are followed only within the same scheme: a token never goes out over plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network.sendCustomRequest(request, options.method, options.body), [](QNetworkReply *r) {
            r->disconnect();
            r->deleteLater();
        });
    QPointer<QNetworkReply> guard(reply.get());
    bool timedOut = false;
    // Qt's own transfer time-out only measures idle time; this one is absolute until the head.
    auto deadline = clock.start(options.timeoutMs, false, [guard, &timedOut] {
        timedOut = true;
        if (guard)
            guard->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&deadline] { deadline.reset(); });

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    deadline.reset();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (status == 0 || timedOut) {
        qCInfo(lcSync) << "no answer from" << url.host() << ":" << (timedOut ? "time-out" : "network error") << error;
        throw ApiError { kNoConnection, 0 };
    }
    const QByteArray body = reply->readAll();
    // A body cut after the head: the call failed, but the server did answer.
    // (Past this point the server has answered: status is not 0.)
    const bool bodyLost = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (bodyLost && status >= 200 && status < 300)
        throw ApiError { reply->errorString().replace(url.toString(), url.host()), status, true };

    std::optional<QJsonValue> parsed;
    if (!body.isEmpty()) {
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error == QJsonParseError::NoError)
            parsed = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    if (status < 200 || status >= 300) {
        const QJsonObject answer = parsed && parsed->isObject() ? parsed->toObject() : QJsonObject();
        QString message = answer.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = answer.value(QStringLiteral("error")).toString();
        if (message.isEmpty())
            message = QStringLiteral("Ошибка сервера (%1)").arg(status);
        throw ApiError { message, status };
    }
    co_return parsed;
}

} // namespace kassa
