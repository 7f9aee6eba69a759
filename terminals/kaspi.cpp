#include "terminals/kaspi.h"

#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "terminals/answerfields.h"
#include "terminals/terminalrequest.h"

#include <QDateTime>
#include <QJsonObject>
#include <qcoro/qcorosignal.h>

namespace kassa {

namespace {

using namespace kaspi;

// How an answer that cannot be read is taken. A request that starts a terminal process may have
// started it, and polling must not end on one garbled answer; elsewhere it is the terminal's refusal.
enum class Unreadable { Refusal, Offline, OpenOutcome };

struct KaspiRequest {
    QString path;
    QString query; // already percent-encoded
    qint64 timeoutMs = kStatusTimeoutMs;
    bool token = true; // the access token when protected
    bool forceHttps = false;
    CancelPtr cancel;
    Unreadable unreadable = Unreadable::Refusal;
    QString *presentedKey = nullptr; // registration: the key the terminal presented
};

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

TerminalError refusal(QString message)
{
    return { TerminalError::Kind::Error, std::move(message), {} };
}

// A body shown as a message: a terminal's page may be long, the cashier needs its start.
QString bodyMessage(const QByteArray &body, int status)
{
    const QString text = QString::fromUtf8(body.left(300)).trimmed();
    return text.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : text;
}

TerminalRequest outgoingFor(const TerminalRecord &terminal, const KaspiRequest &request, bool *answerBegun)
{
    const bool https = terminal.secure || request.forceHttps;
    QUrl url;
    url.setScheme(https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(terminal.host);
    url.setPort(terminal.port);
    url.setPath(request.path);
    if (!request.query.isEmpty())
        url.setQuery(request.query, QUrl::StrictMode);
    TerminalRequest outgoing;
    outgoing.url = url;
    outgoing.timeoutMs = request.timeoutMs;
    outgoing.cancel = request.cancel;
    if (request.token && terminal.secure && !terminal.token.isEmpty())
        outgoing.headers.append({ QByteArrayLiteral("accesstoken"), terminal.token.toUtf8() });
    outgoing.answerBegun = answerBegun;
    if (https && !request.forceHttps)
        outgoing.keyPin = terminal.keyPin;
    outgoing.presentedKey = request.presentedKey;
    return outgoing;
}

// The envelope's data, or the failure the answer stands for.
QJsonObject readEnvelope(const TerminalAnswer &answer, const KaspiRequest &request)
{
    if (answer.status == 401 || answer.status == 403)
        throw refusal(QStringLiteral("kaspiAuth"));
    const std::optional<QJsonDocument> doc = parseJson(answer.body);
    const QJsonObject envelope = doc && doc->isObject() ? doc->object() : QJsonObject();
    const QJsonValue code = envelope.value(QLatin1String("statusCode"));
    const QString codeText = answerText(envelope, QLatin1String("statusCode"));
    // A missing code is success; one that is not a number is no answer the till can trust.
    const bool readable = doc && doc->isObject() && (code.isUndefined() || code.isNull() || !codeText.isEmpty());
    if (!readable) {
        qCInfo(lcTerminals).noquote() << "unreadable answer" << answer.status << "to" << request.path << ","
                                      << answer.body.size() << "bytes";
        switch (request.unreadable) {
        case Unreadable::Offline:
            throw TerminalError::offline();
        case Unreadable::OpenOutcome:
            throw TerminalError::unknown();
        case Unreadable::Refusal:
            break;
        }
        throw refusal(doc ? QStringLiteral("Bad response") : bodyMessage(answer.body, answer.status));
    }
    const QJsonObject data = answerObject(envelope, QLatin1String("data"));
    if (codeText == QLatin1String("106"))
        throw refusal(QStringLiteral("kaspiBlocked"));
    if (!codeText.isEmpty() && codeText != QLatin1String("0")) {
        QString message = answerText(envelope, QLatin1String("errorText"));
        if (message.isEmpty())
            message = answerText(data, QLatin1String("message"));
        if (message.isEmpty())
            message = QStringLiteral("Error");
        throw refusal(QStringLiteral("%1 (%2)").arg(message, codeText));
    }
    return data;
}

QCoro::Task<QJsonObject> kaspiRequest(TerminalLink &link, const TerminalRecord &terminal, KaspiRequest request)
{
    bool begun = false;
    bool sent = false;
    TerminalRequest outgoing = outgoingFor(terminal, request, &begun);
    outgoing.requestSent = &sent;
    TerminalAnswer answer;
    bool lost = false;
    try {
        answer = co_await terminalRequest(link, std::move(outgoing));
    } catch (const TerminalError &error) {
        // Refused before anything was sent (a key other than the linked one): no answer was lost.
        if (error.kind != TerminalError::Kind::Offline)
            throw;
        lost = true;
    }
    // A request that starts a process reached the terminal (it went out whole, or the terminal began
    // to answer) and no answer came back: the process may be running.
    if (lost && (begun || sent) && request.unreadable == Unreadable::OpenOutcome)
        throw TerminalError::unknown();
    if (lost)
        throw TerminalError::offline();
    co_return readEnvelope(answer, request);
}

bool tokenFresh(const TerminalRecord &terminal, const Clock &clock)
{
    if (terminal.tokenExp.isEmpty())
        return false;
    const QDateTime expiry = QDateTime::fromString(terminal.tokenExp, Qt::ISODate);
    return expiry.isValid() && expiry.toMSecsSinceEpoch() - clock.nowMs() > kRefreshWithinMs;
}

bool finished(const QJsonObject &data)
{
    const QString status = answerText(data, QLatin1String("status"));
    return status == QLatin1String("success") || status == QLatin1String("fail");
}

// Waits on the clock; ends early when the cancel signal fires.
QCoro::Task<void> pause(Clock &clock, qint64 ms, const CancelPtr &cancel)
{
    if (cancel->isFired())
        co_return;
    TerminalCancel wake;
    auto timer = clock.start(ms, false, [&wake] { wake.fire(); });
    const QMetaObject::Connection early
        = QObject::connect(cancel.get(), &TerminalCancel::fired, &wake, &TerminalCancel::fire);
    co_await qCoro(&wake, &TerminalCancel::fired);
    QObject::disconnect(early);
}

QString processQuery(const QString &processId)
{
    return QStringLiteral("processId=") + encoded(processId);
}

// The requests, built outside the coroutines that send them.
KaspiRequest statusRequest(const QString &processId, CancelPtr cancel)
{
    return { QStringLiteral("/v2/status"), processQuery(processId), kStatusTimeoutMs, true, false, std::move(cancel),
        Unreadable::Offline };
}

KaspiRequest actualizeRequest(const QString &processId, CancelPtr cancel)
{
    return { QStringLiteral("/v2/actualize"), processQuery(processId), kActualizeTimeoutMs, true, false,
        std::move(cancel), Unreadable::Offline };
}

// The refresh token travels in the query as the terminal wants it: the log never shows the query.
KaspiRequest refreshRequest(const QString &devavName, const QString &refreshToken, CancelPtr cancel)
{
    return { QStringLiteral("/v2/revoke"),
        QStringLiteral("name=") + encoded(devavName) + QStringLiteral("&refreshToken=") + encoded(refreshToken),
        kRefreshTimeoutMs, false, false, std::move(cancel), Unreadable::Refusal };
}

KaspiRequest registerRequest(const QString &devavName, QString *presentedKey)
{
    return { QStringLiteral("/v2/register"), QStringLiteral("name=") + encoded(devavName), kRegisterTimeoutMs, false,
        true, {}, Unreadable::Refusal, presentedKey };
}

KaspiRequest deviceInfoRequest(CancelPtr cancel)
{
    return { QStringLiteral("/v2/deviceinfo"), {}, kDeviceInfoTimeoutMs, true, false, std::move(cancel),
        Unreadable::Refusal };
}

KaspiRequest paymentRequest(qint64 amount, CancelPtr cancel)
{
    return { QStringLiteral("/v2/payment"), QStringLiteral("amount=%1&owncheque=true").arg(amount), kStartTimeoutMs,
        true, false, std::move(cancel), Unreadable::OpenOutcome };
}

KaspiRequest refundRequest(qint64 amount, const TerminalResult &payment, CancelPtr cancel)
{
    const QString method = payment.method == QLatin1String("qr") ? QStringLiteral("qr") : QStringLiteral("card");
    return { QStringLiteral("/v2/refund"),
        QStringLiteral("method=%1&amount=%2&transactionId=%3&owncheque=true")
            .arg(method)
            .arg(amount)
            .arg(encoded(payment.txId)),
        kStartTimeoutMs, true, false, std::move(cancel), Unreadable::OpenOutcome };
}

void logRefusedStatus(const TerminalError &error)
{
    qCInfo(lcTerminals).noquote() << "terminal refused to tell a process's outcome:" << error.message;
}

bool isUnknownStatus(const QJsonObject &data)
{
    return answerText(data, QLatin1String("status")) == QLatin1String("unknown");
}

// Follows a process until it ends; Unknown with the process when it does not end in time, the cashier
// stops waiting, or contact is lost past the deadline.
QCoro::Task<QJsonObject> kaspiPoll(
    TerminalLink &link, const TerminalRecord &terminal, const QString &processId, const CancelPtr &cancel)
{
    const qint64 deadline = link.clock.nowMs() + kPollDeadlineMs;
    std::optional<qint64> lastActualize;
    for (;;) {
        co_await pause(link.clock, kPollPauseMs, cancel);
        if (cancel->isFired())
            throw TerminalError::unknown(processId);
        QJsonObject data;
        try {
            KaspiRequest status = statusRequest(processId, cancel);
            data = co_await kaspiRequest(link, terminal, std::move(status));
        } catch (const TerminalError &error) {
            // The process has started: only its own "fail" says the customer was not charged. A
            // refused status request ends polling with the outcome open.
            if (error.kind != TerminalError::Kind::Offline) {
                logRefusedStatus(error);
                throw TerminalError::unknown(processId);
            }
            if (link.clock.nowMs() >= deadline)
                throw TerminalError::unknown(processId);
            continue;
        }
        if (finished(data))
            co_return data;
        if (link.clock.nowMs() >= deadline)
            throw TerminalError::unknown(processId);
        if (!isUnknownStatus(data))
            continue;
        const qint64 now = link.clock.nowMs();
        if (lastActualize && now - *lastActualize < kActualizeGapMs)
            continue;
        lastActualize = now;
        try {
            KaspiRequest actualize = actualizeRequest(processId, cancel);
            const QJsonObject actual = co_await kaspiRequest(link, terminal, std::move(actualize));
            if (finished(actual))
                co_return actual;
        } catch (const TerminalError &) {
            // The next status request asks again.
        }
    }
}

// The terminal's final answer as a result; a process that ended in "fail" is the terminal's refusal.
TerminalResult kaspiResult(const QJsonObject &data, const TerminalRecord &terminal)
{
    if (answerText(data, QLatin1String("status")) != QLatin1String("success")) {
        const QString message = answerText(data, QLatin1String("message"));
        throw refusal(message.isEmpty() ? QStringLiteral("fail") : message);
    }
    const QJsonObject cheque = answerObject(data, QLatin1String("chequeInfo"));
    auto field = [&cheque](const char *key) { return answerText(cheque, QLatin1String(key)); };
    TerminalResult result;
    result.provider = kKaspi;
    result.terminalName = terminal.name;
    result.terminalId = field("terminalId");
    result.method = field("method") == QLatin1String("qr") ? QStringLiteral("qr") : QStringLiteral("card");
    result.txId = result.method == QLatin1String("qr") ? field("orderNumber") : field("rrn");
    if (result.txId.isEmpty())
        result.txId = answerText(data, QLatin1String("transactionId"));
    result.cardMask = field("cardMask");
    QStringList slip;
    auto line = [&slip](const QString &prefix, const QString &value) {
        if (!value.isEmpty())
            slip.append(prefix + value);
    };
    line({}, field("storeName"));
    line({}, field("address"));
    line({}, field("status"));
    line({}, field("amount"));
    line({}, field("cardMask"));
    line(QStringLiteral("RRN: "), field("rrn"));
    line(QStringLiteral("№ "), field("orderNumber"));
    line({}, field("date"));
    result.slip = slip.join(QLatin1Char('\n'));
    return result;
}

// Starts a payment or refund process; its id, or Unknown when the answer cannot be read.
QString processIdOf(const QJsonObject &data, const TerminalCall &call)
{
    const QString processId = answerText(data, QLatin1String("processId"));
    if (processId.isEmpty())
        throw refusal(QStringLiteral("Bad response"));
    if (call.processStarted)
        call.processStarted(processId);
    return processId;
}

// The refreshed record: new tokens where the answer has them, the expiry read from it.
TerminalRecord withTokens(TerminalRecord terminal, const QJsonObject &data, const Clock &clock)
{
    if (const QString token = answerText(data, QLatin1String("accessToken")); !token.isEmpty())
        terminal.token = token;
    if (const QString refresh = answerText(data, QLatin1String("refreshToken")); !refresh.isEmpty())
        terminal.refreshToken = refresh;
    terminal.tokenExp = kaspiExpiry(data.value(QLatin1String("expirationDate")), clock);
    return terminal;
}

TerminalRecord linked(TerminalRecord terminal, const QJsonObject &data, const Clock &clock)
{
    terminal.secure = true;
    terminal.token = answerText(data, QLatin1String("accessToken"));
    terminal.refreshToken = answerText(data, QLatin1String("refreshToken"));
    terminal.tokenExp = kaspiExpiry(data.value(QLatin1String("expirationDate")), clock);
    if (terminal.token.isEmpty())
        throw refusal(QStringLiteral("kaspiAuth"));
    return terminal;
}

std::optional<QString> terminalIdOf(const QJsonObject &data)
{
    const QString id = answerText(data, QLatin1String("terminalId"));
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

TerminalResult refundResult(const QJsonObject &data, const TerminalRecord &terminal, const TerminalResult &payment)
{
    TerminalResult result = kaspiResult(data, terminal);
    result.method = payment.method;
    result.cardMask.clear();
    return result;
}

void logRenewed(const TerminalRecord &terminal)
{
    qCInfo(lcTerminals).noquote() << "access token of" << terminal.host << "renewed until" << terminal.tokenExp;
}

// Stores refreshed tokens. When the store refuses, they stay in memory (the terminal no longer takes
// the old ones) and the operation ends before anything is sent: a refusal, never an open outcome.
void storeTokens(TerminalLink &link, const TerminalRecord &terminal)
{
    if (!link.store)
        return;
    try {
        updateTerminal(*link.store, terminal);
        link.unsavedTokens.remove(terminal.id);
    } catch (const StoreError &error) {
        link.unsavedTokens.insert(terminal.id, terminal);
        qCWarning(lcTerminals).noquote() << "renewed tokens of" << terminal.host << "not stored:" << error.message;
        throw refusal(QStringLiteral("kaspiTokensUnsaved"));
    }
}

// Tokens a refused store did not take replace the stored (already revoked) ones.
TerminalRecord withUnsavedTokens(TerminalRecord terminal, const TerminalLink &link)
{
    const auto kept = link.unsavedTokens.constFind(terminal.id);
    if (kept == link.unsavedTokens.cend())
        return terminal;
    terminal.token = kept->token;
    terminal.refreshToken = kept->refreshToken;
    terminal.tokenExp = kept->tokenExp;
    return terminal;
}

} // namespace

QString kaspiExpiry(const QJsonValue &expirationDate, const Clock &clock)
{
    QString text = expirationDate.toString().trimmed();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space >= 0)
        text[space] = QLatin1Char('T');
    QDateTime expiry = QDateTime::fromString(text, Qt::ISODate);
    if (!expiry.isValid())
        expiry = QDateTime::fromMSecsSinceEpoch(clock.nowMs() + kAssumedTokenLifeMs);
    return expiry.toLocalTime().toString(Qt::ISODate);
}

QCoro::Task<TerminalRecord> kaspiRefreshToken(
    TerminalLink &link, TerminalRecord terminal, QString devavName, CancelPtr cancel)
{
    if (link.unsavedTokens.contains(terminal.id)) {
        terminal = withUnsavedTokens(std::move(terminal), link);
        storeTokens(link, terminal);
    }
    if (!terminal.secure || terminal.refreshToken.isEmpty() || tokenFresh(terminal, link.clock))
        co_return terminal;
    KaspiRequest refresh = refreshRequest(devavName, terminal.refreshToken, std::move(cancel));
    const QJsonObject data = co_await kaspiRequest(link, terminal, std::move(refresh));
    terminal = withTokens(std::move(terminal), data, link.clock);
    logRenewed(terminal);
    storeTokens(link, terminal);
    co_return terminal;
}

QCoro::Task<TerminalResult> kaspiPurchase(TerminalLink &link, TerminalRecord terminal, qint64 amount, TerminalCall call)
{
    terminal = co_await kaspiRefreshToken(link, terminal, call.devavName, call.cancel);
    KaspiRequest payment = paymentRequest(amount, call.cancel);
    const QJsonObject started = co_await kaspiRequest(link, terminal, std::move(payment));
    const QString processId = processIdOf(started, call);
    const QJsonObject data = co_await kaspiPoll(link, terminal, processId, call.cancel);
    co_return kaspiResult(data, terminal);
}

QCoro::Task<TerminalResult> kaspiRefund(
    TerminalLink &link, TerminalRecord terminal, qint64 amount, TerminalResult payment, TerminalCall call)
{
    terminal = co_await kaspiRefreshToken(link, terminal, call.devavName, call.cancel);
    KaspiRequest refund = refundRequest(amount, payment, call.cancel);
    const QJsonObject started = co_await kaspiRequest(link, terminal, std::move(refund));
    const QString processId = processIdOf(started, call);
    const QJsonObject data = co_await kaspiPoll(link, terminal, processId, call.cancel);
    co_return refundResult(data, terminal, payment);
}

QCoro::Task<std::optional<QString>> kaspiTest(TerminalLink &link, TerminalRecord terminal, CancelPtr cancel)
{
    KaspiRequest info = deviceInfoRequest(std::move(cancel));
    const QJsonObject data = co_await kaspiRequest(link, withUnsavedTokens(terminal, link), std::move(info));
    co_return terminalIdOf(data);
}

QCoro::Task<TerminalResult> kaspiRecheck(
    TerminalLink &link, TerminalRecord terminal, QString processId, QString devavName)
{
    bool open = false;
    QJsonObject data;
    try {
        terminal = co_await kaspiRefreshToken(link, terminal, devavName);
        KaspiRequest status = statusRequest(processId, {});
        data = co_await kaspiRequest(link, terminal, std::move(status));
        if (isUnknownStatus(data)) {
            KaspiRequest actualize = actualizeRequest(processId, {});
            data = co_await kaspiRequest(link, terminal, std::move(actualize));
        }
    } catch (const TerminalError &error) {
        // Out of reach or refusing the question: the outcome stays open, never "not charged".
        if (error.kind != TerminalError::Kind::Offline)
            logRefusedStatus(error);
        open = true;
    }
    if (open || !finished(data))
        throw TerminalError::unknown(processId);
    co_return kaspiResult(data, terminal);
}

QCoro::Task<TerminalRecord> kaspiRegister(TerminalLink &link, TerminalRecord terminal, QString devavName)
{
    terminal.token.clear();
    QString presentedKey;
    KaspiRequest linking = registerRequest(devavName, &presentedKey);
    const QJsonObject data = co_await kaspiRequest(link, terminal, std::move(linking));
    terminal = linked(std::move(terminal), data, link.clock);
    // The chain was checked for the linking; from now on only this key is the terminal.
    terminal.keyPin = presentedKey;
    link.unsavedTokens.remove(terminal.id);
    co_return terminal;
}

} // namespace kassa
