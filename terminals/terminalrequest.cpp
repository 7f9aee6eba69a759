#include "terminalrequest.h"

#include "time/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <cstring>
#include <memory>
#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcTerminals, "kassa.terminals")

namespace kassa {

namespace {

int g_inFlight = 0;

struct InFlight {
    InFlight() { ++g_inFlight; }
    ~InFlight() { --g_inFlight; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
};

// What went wrong, for the log; the cashier sees "offline" whatever it was.
enum class Failure { None, Deadline, Cancelled, TooBig, Cut, Network };

const char *failureText(Failure failure)
{
    switch (failure) {
    case Failure::Deadline:
        return "time-out";
    case Failure::Cancelled:
        return "cancelled";
    case Failure::TooBig:
        return "answer too big";
    case Failure::Cut:
        return "answer cut short";
    case Failure::Network:
        return "network error";
    case Failure::None:
        break;
    }
    return "";
}

// The request body as a device Qt cannot rewind. Qt's HTTP client silently sends a request again when
// the connection closes before any answer; for a terminal that would be a second payment. A body it
// cannot rewind makes it report the loss instead.
class SendOnce final : public QIODevice {
public:
    explicit SendOnce(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min(max, m_data.size() - m_pos);
        std::memcpy(out, m_data.constData() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

} // namespace

int terminalRequestsInFlight()
{
    return g_inFlight;
}

std::optional<QJsonDocument> parseJson(const QByteArray &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

namespace {

// The log never shows the query: the refresh request carries a token in it.
QString whereOf(const QUrl &url)
{
    return url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path();
}

QNetworkRequest prepare(const TerminalLink &link, const TerminalRequest &request, const QByteArray &body)
{
    QNetworkRequest outgoing(request.url);
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    if (request.body)
        outgoing.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    outgoing.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    outgoing.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // A terminal never redirects; following one could carry the access token elsewhere.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (request.url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!link.extraCaCertificates.isEmpty())
            tls.addCaCertificates(link.extraCaCertificates);
        outgoing.setSslConfiguration(tls);
    }
    return outgoing;
}

// Terminals are reached by address, so their certificate never names it; everything else about the
// certificate (chain, dates) must hold.
void acceptOnlyNameMismatch(QNetworkReply *reply, const QList<QSslError> &errors)
{
    QList<QSslError> ignorable;
    for (const QSslError &error : errors) {
        if (error.error() != QSslError::HostNameMismatch) {
            qCInfo(lcTerminals) << "certificate refused:" << error.errorString();
            return;
        }
        ignorable.append(error);
    }
    reply->ignoreSslErrors(ignorable);
}

void logNotSent(const TerminalRequest &request)
{
    qCInfo(lcTerminals).noquote() << "not sent to" << whereOf(request.url) << ": cancelled";
}

void logFailure(const TerminalRequest &request, Failure failure, int status, QNetworkReply::NetworkError error)
{
    qCInfo(lcTerminals).noquote() << "no whole answer from" << whereOf(request.url) << ":" << failureText(failure)
                                  << (status ? QStringLiteral("after status %1").arg(status) : QString()) << error;
}

QByteArray bodyOf(const TerminalRequest &request)
{
    return request.body ? QJsonDocument(*request.body).toJson(QJsonDocument::Compact) : QByteArray();
}

} // namespace

QCoro::Task<TerminalAnswer> terminalRequest(TerminalLink &link, TerminalRequest request)
{
    InFlight counted;
    if (request.cancel && request.cancel->isFired()) {
        logNotSent(request);
        throw TerminalError::offline();
    }
    const QByteArray body = bodyOf(request);
    auto *upload = new SendOnce(body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        link.network.sendCustomRequest(prepare(link, request, body), request.method, upload), [](QNetworkReply *r) {
            r->disconnect();
            r->abort();
            r->deleteLater();
        });
    QNetworkReply *raw = reply.get();
    upload->setParent(raw);
    QPointer<QNetworkReply> guard(raw);
    auto failure = std::make_shared<Failure>(Failure::None);
    auto received = std::make_shared<QByteArray>();
    auto fail = [guard, failure](Failure why) {
        if (*failure == Failure::None)
            *failure = why;
        if (guard)
            guard->abort();
    };

    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
        [raw](const QList<QSslError> &errors) { acceptOnlyNameMismatch(raw, errors); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, fail] {
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > kTerminalAnswerLimit)
            fail(Failure::TooBig);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, received, fail] {
        received->append(raw->read(kTerminalAnswerLimit + 1 - received->size()));
        if (received->size() > kTerminalAnswerLimit)
            fail(Failure::TooBig);
    });
    std::unique_ptr<QMetaObject::Connection, void (*)(QMetaObject::Connection *)> onCancel(
        nullptr, [](QMetaObject::Connection *c) {
            QObject::disconnect(*c);
            delete c;
        });
    if (request.cancel)
        onCancel.reset(new QMetaObject::Connection(
            QObject::connect(request.cancel.get(), &TerminalCancel::fired, raw, [fail] { fail(Failure::Cancelled); })));
    // Qt's own transfer time-out measures idle time only; a terminal dripping its answer would hold
    // the till for ever. The deadline covers the whole exchange.
    auto deadline = link.clock.start(request.timeoutMs, false, [fail] { fail(Failure::Deadline); });

    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    deadline.reset();
    onCancel.reset();
    if (*failure == Failure::None && raw->isOpen())
        received->append(raw->read(kTerminalAnswerLimit + 1 - received->size()));
    if (received->size() > kTerminalAnswerLimit && *failure == Failure::None)
        *failure = Failure::TooBig;

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (request.answerBegun && status != 0)
        *request.answerBegun = true;
    // The connection was open and closed before any answer: Qt had written the request (it reports a
    // resend it may not make, since the request body cannot be rewound, or the peer's close).
    if (request.requestSent
        && (raw->error() == QNetworkReply::ContentReSendError || raw->error() == QNetworkReply::RemoteHostClosedError))
        *request.requestSent = true;
    // A body cut after the head may end without an error from Qt: the announced length is checked too.
    const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
    if (*failure == Failure::None && announced.isValid() && received->size() < announced.toLongLong())
        *failure = Failure::Cut;
    if (*failure == Failure::None && raw->error() != QNetworkReply::NoError
        && (status == 0 || raw->error() < QNetworkReply::ContentAccessDenied))
        *failure = Failure::Network;
    if (*failure != Failure::None) {
        logFailure(request, *failure, status, raw->error());
        throw TerminalError::offline();
    }
    co_return TerminalAnswer { status, std::move(*received) };
}

} // namespace kassa
