#include "terminals/terminalrequest.h"

#include "core/time/clock.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>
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

// What went wrong, for the log; the cashier sees "offline" for all but a key other than the linked one.
enum class Failure { None, Deadline, Cancelled, TooBig, Cut, Network, KeyChanged };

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
    case Failure::KeyChanged:
        return "the terminal presented another key than the linked one";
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

QString terminalKeyPin(const QSslCertificate &certificate)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256).toBase64());
}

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

// Whether the request may have reached the terminal, once the exchange ended without a whole answer.
// Qt says when it has written a request body, but nothing of a request without one (Kaspi's GETs)
// and, over a connection kept from an earlier request, nothing of a TLS handshake either. For those
// only a failure to connect (refused, no such host, host unreachable, a refused certificate) shows
// that the request never left; a deadline or a cancel during the exchange may come after it was
// written.
bool mayHaveLeft(const QByteArray &body, bool wrote, QNetworkReply::NetworkError error)
{
    if (wrote)
        return true;
    if (!body.isEmpty())
        return false;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::SslHandshakeFailedError:
        return false;
    default:
        return true;
    }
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
            // Only our own connections (all made with the reply as context): Qt's reply reaches its
            // HTTP thread through signals too, and without them a request cancelled before it left
            // keeps one of the terminal's six connections for ever.
            QObject::disconnect(r, nullptr, r, nullptr);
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

    // Qt tells when it has written a request body, and a TLS handshake's end on a new connection (the
    // request follows at once); see mayHaveLeft for the rest.
    auto wrote = std::make_shared<bool>(false);
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [wrote] { *wrote = true; });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [wrote](qint64 bytes, qint64) {
        if (bytes > 0)
            *wrote = true;
    });
    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
        [raw](const QList<QSslError> &errors) { acceptOnlyNameMismatch(raw, errors); });
    // Checked when the handshake ends, before any of the request is written; again at the end for a
    // reply that came over a connection opened earlier.
    bool keyChecked = false;
    auto checkKey = [raw, fail, &request, &keyChecked] {
        const QSslCertificate peer = raw->sslConfiguration().peerCertificate();
        if (peer.isNull())
            return;
        keyChecked = true;
        const QString presented = terminalKeyPin(peer);
        if (request.presentedKey)
            *request.presentedKey = presented;
        if (!request.keyPin.isEmpty() && presented != request.keyPin)
            fail(Failure::KeyChanged);
    };
    QObject::connect(raw, &QNetworkReply::encrypted, raw, [checkKey, wrote, failure] {
        checkKey();
        if (*failure != Failure::KeyChanged)
            *wrote = true;
    });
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
    if (request.url.scheme() == QLatin1String("https") && *failure == Failure::None) {
        checkKey();
        // A pinned terminal whose key could not be seen is not known to be the linked one.
        if (!keyChecked && !request.keyPin.isEmpty() && raw->error() == QNetworkReply::NoError)
            *failure = Failure::KeyChanged;
    }
    if (*failure == Failure::None && raw->isOpen())
        received->append(raw->read(kTerminalAnswerLimit + 1 - received->size()));
    if (received->size() > kTerminalAnswerLimit && *failure == Failure::None)
        *failure = Failure::TooBig;

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (request.answerBegun && status != 0)
        *request.answerBegun = true;
    if (request.requestSent && *failure != Failure::KeyChanged && mayHaveLeft(body, *wrote, raw->error()))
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
        if (*failure == Failure::KeyChanged)
            throw TerminalError { TerminalError::Kind::Error, QStringLiteral("kaspiKeyChanged"), {} };
        throw TerminalError::offline();
    }
    co_return TerminalAnswer { status, std::move(*received) };
}

} // namespace kassa
