/*
 * Turns a purchase, refund or connection check into one JSON POST to a card terminal and its
 * answer into a result or a thrown TerminalError. Each public coroutine builds a task, awaits it
 * through halykTask and maps the returned data. The task's moneyMoves flag travels with it and
 * decides how a lost or unreadable answer is reported: an open outcome for purchases and refunds,
 * a plain failure for the echo. No state is kept between calls.
 */
#include "terminals/halyk.h"

#include "terminals/answerfields.h"
#include "terminals/terminalrequest.h"

#include <QRegularExpression>

namespace kassa {

namespace {

using namespace halyk;

TerminalError refusal(QString message)
{
    return { TerminalError::Kind::Error, std::move(message), {} };
}

// The terminal's plain-text refusal: its reason without the "BAD REQUEST:" it starts with.
std::optional<QString> badRequestReason(const QByteArray &body)
{
    static const QRegularExpression prefix(
        QStringLiteral("^BAD REQUEST:\\s*"), QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(body.left(300));
    const QRegularExpressionMatch match = prefix.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // "BAD REQUEST: no amount" gives "no amount". With nothing after the prefix the result is an
    // empty string, which still counts as a refusal, unlike nullopt.
    return text.mid(match.capturedLength()).trimmed();
}

// The task builders fill this by position, so the order of the fields matters.
struct HalykTask {
    QString task;
    std::optional<QJsonObject> data;
    qint64 timeoutMs = kEchoTimeoutMs;
    CancelPtr cancel;
    // A purchase or refund: a lost or unreadable answer leaves its outcome open.
    bool moneyMoves = false;
};

TerminalRequest outgoingFor(const TerminalRecord &terminal, const HalykTask &task)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(terminal.host);
    url.setPort(terminal.port);
    url.setPath(QStringLiteral("/"));
    QJsonObject body { { QLatin1String("task"), task.task } };
    if (task.data)
        body.insert(QLatin1String("data"), *task.data);
    TerminalRequest request;
    request.url = url;
    request.method = QByteArrayLiteral("POST");
    request.body = body;
    request.timeoutMs = task.timeoutMs;
    request.cancel = task.cancel;
    return request;
}

// The answer's data, or the failure the answer stands for.
QJsonObject readAnswer(const TerminalAnswer &answer, const HalykTask &task)
{
    const std::optional<QJsonDocument> doc = parseJson(answer.body);
    // A body that is not JSON, is not an object or has no "data" leaves this undefined, so all of
    // them take the branch below.
    const QJsonValue data = doc && doc->isObject() ? doc->object().value(QLatin1String("data")) : QJsonValue();
    if (!data.isObject()) {
        // Comes before the moneyMoves check: a purchase the terminal rejected in this form is a
        // definite refusal, not an open outcome.
        if (const std::optional<QString> reason = badRequestReason(answer.body)) // refused as sent
            throw refusal(reason->isEmpty() ? QStringLiteral("Bad response") : *reason);
        qCInfo(lcTerminals).noquote() << "unreadable answer" << answer.status << "to" << task.task << ","
                                      << answer.body.size() << "bytes";
        if (task.moneyMoves)
            throw TerminalError::unknown();
        const QString text = QString::fromUtf8(answer.body.left(300)).trimmed();
        throw refusal(text.isEmpty() ? QStringLiteral("Bad response") : text);
    }
    const QJsonObject fields = data.toObject();
    // Read as text, so a numeric 0 and "0" both compare equal to "0" below. A code of another
    // type, such as null, counts as missing.
    const QString result = answerText(fields, QLatin1String("result"));
    if (result.isEmpty()) {
        qCInfo(lcTerminals).noquote() << "answer without a result code to" << task.task;
        if (task.moneyMoves)
            throw TerminalError::unknown();
        throw refusal(QStringLiteral("Bad response"));
    }
    const QString message = answerText(fields, QLatin1String("msg"));
    if (result == QLatin1String("1008"))
        throw TerminalError { TerminalError::Kind::Busy, message, {} };
    // Code 51 with the message "Declined" gives "Declined (51)", without a message "Error (51)".
    // Both values go into one arg call, so a "%2" inside the terminal's message is not replaced.
    if (result != QLatin1String("0"))
        throw refusal(QStringLiteral("%1 (%2)").arg(message.isEmpty() ? QStringLiteral("Error") : message, result));
    return fields;
}

// The link and terminal are references held across the wait, so both must outlive it; the callers
// keep the terminal in their own coroutine frames.
QCoro::Task<QJsonObject> halykTask(TerminalLink &link, const TerminalRecord &terminal, HalykTask task)
{
    TerminalRequest request = outgoingFor(terminal, task);
    TerminalAnswer answer;
    bool lost = false;
    try {
        answer = co_await terminalRequest(link, std::move(request));
    } catch (const TerminalError &) {
        lost = true;
    }
    // Once a purchase or refund has left the till, a lost answer is an open outcome.
    if (lost && task.moneyMoves)
        throw TerminalError::unknown();
    if (lost)
        throw TerminalError::offline();
    // Stands outside the try, so a refusal or Busy thrown here reaches the caller unchanged
    // instead of counting as a lost answer.
    co_return readAnswer(answer, task);
}

// The amount goes as plain decimal text, the way the terminal wants it.
HalykTask purchaseTask(qint64 amount, CancelPtr cancel)
{
    return { QStringLiteral("purchase"), QJsonObject { { QLatin1String("amount"), QString::number(amount) } },
        kOperationTimeoutMs, std::move(cancel), true };
}

HalykTask refundTask(qint64 amount, const QString &txId, CancelPtr cancel)
{
    // The payment's txId is the "tagRRN" that purchaseResult took from the purchase answer.
    return { QStringLiteral("refund"),
        QJsonObject { { QLatin1String("amount"), QString::number(amount) }, { QLatin1String("tagRRN"), txId } },
        kOperationTimeoutMs, std::move(cancel), true };
}

HalykTask echoTask(CancelPtr cancel)
{
    return { QStringLiteral("echo"), std::nullopt, kEchoTimeoutMs, std::move(cancel), false };
}

TerminalResult purchaseResult(const QJsonObject &data, const TerminalRecord &terminal)
{
    TerminalResult result;
    result.provider = kHalyk;
    result.terminalName = terminal.name;
    result.terminalId = answerText(data, QLatin1String("terminalId"));
    const QString channel = answerText(data, QLatin1String("channel"));
    // 7 and "7" both mean QR. A missing or non-numeric channel converts to 0 and is taken as card.
    result.method = channel.toInt() == kChannelQr ? QStringLiteral("qr") : QStringLiteral("card");
    result.txId = answerText(data, QLatin1String("tagRRN"));
    result.cardMask = answerText(data, QLatin1String("cardNo"));
    result.slip = answerText(data, QLatin1String("receiptInfo"));
    return result;
}

TerminalResult refundResult(const QJsonObject &data, const TerminalRecord &terminal, const TerminalResult &payment)
{
    TerminalResult result;
    result.provider = kHalyk;
    result.terminalName = terminal.name;
    result.terminalId = answerText(data, QLatin1String("terminalId"));
    if (result.terminalId.isEmpty())
        result.terminalId = payment.terminalId;
    // Taken from the original payment, since the refund's channel is not read; the card mask stays
    // unset.
    result.method = payment.method;
    result.txId = answerText(data, QLatin1String("tagRRN"));
    result.slip = answerText(data, QLatin1String("receiptInfo"));
    return result;
}

std::optional<QString> terminalIdOf(const QJsonObject &data)
{
    const QString id = answerText(data, QLatin1String("terminalId"));
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

} // namespace

// The terminal is taken by value because the coroutine still needs it after a wait that may last
// minutes.
QCoro::Task<TerminalResult> halykPurchase(TerminalLink &link, TerminalRecord terminal, qint64 amount, CancelPtr cancel)
{
    HalykTask task = purchaseTask(amount, std::move(cancel));
    const QJsonObject data = co_await halykTask(link, terminal, std::move(task));
    co_return purchaseResult(data, terminal);
}

QCoro::Task<TerminalResult> halykRefund(
    TerminalLink &link, TerminalRecord terminal, qint64 amount, TerminalResult payment, CancelPtr cancel)
{
    HalykTask task = refundTask(amount, payment.txId, std::move(cancel));
    const QJsonObject data = co_await halykTask(link, terminal, std::move(task));
    co_return refundResult(data, terminal, payment);
}

// An empty optional still means the terminal answered with code 0, only without an identifier;
// failures are thrown.
QCoro::Task<std::optional<QString>> halykTest(TerminalLink &link, TerminalRecord terminal, CancelPtr cancel)
{
    HalykTask task = echoTask(std::move(cancel));
    const QJsonObject data = co_await halykTask(link, terminal, std::move(task));
    co_return terminalIdOf(data);
}

} // namespace kassa
