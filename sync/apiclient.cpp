#include "sync/apiclient.h"

#include "core/time/clock.h"
#include "sync/synclog.h"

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

QString bodyPreview(const QByteArray &body, int maxBytes)
{
    QByteArray head = body.left(maxBytes);
    for (char &c : head) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '.';
    }
    return QString::fromUtf8(head) + (body.size() > maxBytes ? QStringLiteral("…") : QString());
}

namespace {

struct Answer {
    QByteArray body;
    std::optional<QJsonValue> json; // when parsed and it parsed
};

// parseSuccess false leaves a 2xx body unparsed (expect then sees no JSON): the caller parses it,
// off the event thread when it is large.
QCoro::Task<Answer> exchange(
    QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options, bool parseSuccess)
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
    // Qt's own transfer time-out only measures idle time, and a server may send its head at once and
    // then drip the body: the deadline covers the whole exchange.
    auto deadline = clock.start(options.timeoutMs, false, [guard, &timedOut] {
        timedOut = true;
        if (guard)
            guard->abort();
    });

    bool tooLarge = false;
    const qint64 cap = options.maxAnswerBytes;
    auto refuseIfTooLarge = [guard, &tooLarge, cap](qint64 received, qint64 announced) {
        if (!guard || tooLarge || (received <= cap && announced <= cap))
            return;
        tooLarge = true;
        guard->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [guard, refuseIfTooLarge] {
        const QVariant length = guard->header(QNetworkRequest::ContentLengthHeader);
        refuseIfTooLarge(0, length.isValid() ? length.toLongLong() : -1);
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), refuseIfTooLarge);

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    deadline.reset();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString host = url.host();
    if (status == 0) {
        qCInfo(lcSync) << "no answer from" << host << ":" << (timedOut ? "time-out" : "network error") << error;
        throw ApiError { kNoConnection, 0 };
    }
    // Past this point the server has answered: status is not 0.
    if (tooLarge) {
        qCWarning(lcSync).noquote() << "answer" << status << "from" << host << url.path() << "refused: longer than"
                                    << cap << "bytes";
        throw ApiError { kAnswerTooLarge, status, true };
    }
    QByteArray body = reply->readAll();
    const bool success = status >= 200 && status < 300;
    // A body cut after the head: the call failed, but the server did answer. Qt does not always say
    // so (a reply closed early may end without an error), so the length it announced is checked too;
    // a compressed body is measured by Qt before decompression, so only a plain one is compared.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("content-encoding").trimmed().toLower();
    const bool shortBody
        = announced.isValid() && (encoding.isEmpty() || encoding == "identity") && body.size() < announced.toLongLong();
    const bool bodyLost
        = timedOut || shortBody || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
    if (bodyLost && success) {
        qCInfo(lcSync).noquote() << "answer" << status << "from" << host
                                 << "did not arrive whole:" << (timedOut ? QStringLiteral("time-out") : QString())
                                 << body.size() << "of" << (announced.isValid() ? announced.toString() : "?") << "bytes"
                                 << error;
        throw ApiError { timedOut ? kNoConnection : reply->errorString().replace(url.toString(), host), status, true };
    }

    std::optional<QJsonValue> parsed;
    if (!body.isEmpty() && (parseSuccess || !success)) {
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error == QJsonParseError::NoError)
            parsed = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    if (!success) {
        const QJsonObject answer = parsed && parsed->isObject() ? parsed->toObject() : QJsonObject();
        QString message = answer.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = answer.value(QStringLiteral("error")).toString();
        if (message.isEmpty())
            message = QStringLiteral("Ошибка сервера (%1)").arg(status);
        throw ApiError { message, status };
    }
    if (options.expect && !options.expect(body, parsed)) {
        // A captive portal or a proxy answers 200 with a page of its own: that is no verdict on the
        // record. The log says what came instead (the body's start; a server never echoes the token).
        qCWarning(lcSync).noquote() << "answer" << status << "from" << host << url.path()
                                    << "is not the one expected: content type"
                                    << reply->header(QNetworkRequest::ContentTypeHeader).toString() << ","
                                    << body.size() << "bytes:" << bodyPreview(body);
        throw unexpectedAnswer(status);
    }
    co_return Answer { std::move(body), std::move(parsed) };
}

} // namespace

QCoro::Task<std::optional<QJsonValue>> sendRequest(
    QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options)
{
    Answer answer = co_await exchange(network, clock, std::move(url), std::move(options), true);
    co_return std::move(answer.json);
}

QCoro::Task<QByteArray> sendRequestText(QNetworkAccessManager &network, Clock &clock, QUrl url, RequestOptions options)
{
    Answer answer = co_await exchange(network, clock, std::move(url), std::move(options), false);
    co_return std::move(answer.body);
}

} // namespace kassa
