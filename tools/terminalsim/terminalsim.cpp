/*
 * Answers HTTP requests on a loopback port in place of a payment terminal. Bytes gather per
 * connection until parseHttpRequest() accepts them; serve() then logs the request, looks for a
 * matching fault and, if there is none, asks the subclass's route() for a reply. Both ways can
 * wait in later() on the Clock before they write. route() changes the simulator's state as soon as
 * the request arrives, so a payment counts even if its reply never gets through, while a request
 * that meets a fault never reaches route(). Kaspi progress is worked out from the clock at each
 * status request; Halyk instead holds back its one reply for the length of the operation.
 */
#include "tools/terminalsim/terminalsim.h"

#include "core/time/clock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <iterator>

namespace kassa {

// Hands out TLS sockets when a certificate is set, plain ones otherwise.
class TerminalSimulator::Server final : public QTcpServer {
public:
    // Read anew for each incoming connection, so setting it later does not touch connections
    // already open.
    std::optional<QSslConfiguration> tls;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key must be in place before startServerEncryption(), which begins
        // the handshake with them.
        socket->setSslConfiguration(*tls);
        // A client that refuses the certificate leaves; nothing to do here.
        connect(socket, &QSslSocket::sslErrors, socket, [] {});
        socket->startServerEncryption();
        // Queued while the handshake is still running; readyRead later delivers decrypted bytes,
        // so the constructor's handler serves both kinds of socket.
        addPendingConnection(socket);
    }
};

TerminalSimulator::TerminalSimulator(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_server(std::make_unique<Server>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several connections, hence the loop until the queue is empty.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // Moves the socket from the server to the simulator, which is where switchOff() looks
            // for open connections with findChildren().
            socket->setParent(this);
            // Shared with the lambda below, so the bytes live as long as that connection does.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                HttpRequest wire;
                if (!parseHttpRequest(*buffer, wire))
                    return;
                // Starts the next request from nothing; bytes that came after the parsed one are
                // dropped too.
                buffer->clear();
                // Splits "/v2/status?processId=p1" into the path "/v2/status", which Kaspi faults
                // are matched by, and the query.
                const QUrl url(wire.path);
                Request request { wire.method, url.path(), QUrlQuery(url), wire.headers, wire.body, m_clock.nowMs() };
                serve(socket, request);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

TerminalSimulator::~TerminalSimulator() = default;

quint16 TerminalSimulator::listen(quint16 port)
{
    // With port 0 the last bound port is tried again, so after switchOff() a client finds the
    // terminal where it was. Before the first success m_port is 0 too, and the system picks one.
    if (!m_server->listen(QHostAddress::LocalHost, port ? port : m_port))
        return 0;
    m_port = m_server->serverPort();
    return m_port;
}

void TerminalSimulator::switchOff()
{
    // Closing the server only stops new connections; the accepted sockets have to be aborted one
    // by one.
    m_server->close();
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->abort();
    // Clock timers already started are left to run. When they fire, later() finds the socket gone
    // or unconnected and does nothing.
    m_waiting.clear();
}

void TerminalSimulator::setTls(
    const QSslCertificate &certificate, const QSslKey &key, const QList<QSslCertificate> &chain)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    // This replaces the chain left by setLocalCertificate(), so the server's own certificate must
    // come first in the list again.
    tls.setLocalCertificateChain(QList<QSslCertificate> { certificate } + chain);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->tls = tls;
}

void TerminalSimulator::setFault(const QString &operation, Fault fault)
{
    // Faults for one operation are used in the order they were set: the first stays in force until
    // its count runs out.
    m_faults.append({ operation, fault });
}

int TerminalSimulator::count(const QString &operation) const
{
    // Counts from the request log, which serve() fills before it looks for faults, so faulted
    // requests are included.
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
        [this, &operation](const Request &request) { return operationOf(request) == operation; }));
}

int TerminalSimulator::held() const
{
    // The list may still hold sockets whose client has left; only connected ones count.
    return static_cast<int>(std::count_if(m_waiting.begin(), m_waiting.end(),
        [](const QPointer<QTcpSocket> &s) { return s && s->state() == QAbstractSocket::ConnectedState; }));
}

void TerminalSimulator::send(QTcpSocket *socket, int status, const QByteArray &body, qsizetype declaredLength)
{
    // Chosen by the first byte: "{" makes it JSON, while a Halyk text such as "BAD REQUEST: no
    // task" goes out as plain text.
    const QByteArray type = body.startsWith('{') ? "application/json" : "text/plain; charset=utf-8";
    socket->write(httpHead(status, declaredLength >= 0 ? declaredLength : body.size(), type) + body);
    socket->flush();
    // Closes only after the bytes still queued are written, so a large body is not cut off here.
    socket->disconnectFromHost();
}

void TerminalSimulator::later(qint64 delayMs, QTcpSocket *socket, std::function<void(QTcpSocket *)> act)
{
    // Without a delay the action runs inside the caller, and the request never shows up in held().
    if (delayMs <= 0) {
        act(socket);
        return;
    }
    // Becomes null if the socket is deleted during the wait.
    QPointer<QTcpSocket> guard(socket);
    m_waiting.append(guard);
    m_timers.push_back(m_clock.start(delayMs, false, [this, guard, act = std::move(act)] {
        // If the socket is gone, guard is null and this removes all null entries, which held()
        // skips anyway.
        m_waiting.removeAll(guard);
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            act(guard);
    }));
}

void TerminalSimulator::serve(QTcpSocket *socket, const Request &request)
{
    const QString operation = operationOf(request);
    requests.append(request);
    Q_EMIT requestReceived(operation);

    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        if (m_faults[i].first != operation)
            continue;
        // Copied before the count drops, because removeAt() may destroy the entry while the lambda
        // below still needs it. With times = 2 the first match leaves 1 and the second reaches 0
        // and removes it; -1 is never counted down.
        const Fault fault = m_faults[i].second;
        if (fault.times > 0 && --m_faults[i].second.times == 0)
            m_faults.removeAt(i);
        // The socket stays open and in m_waiting, so held() counts it until the client leaves or
        // switchOff() runs. delayMs plays no part.
        if (fault.kind == Fault::Silent) {
            m_waiting.append(socket);
            return;
        }
        later(fault.delayMs, socket, [this, fault](QTcpSocket *s) {
            switch (fault.kind) {
            case Fault::Answer:
                send(s, fault.status, fault.body);
                break;
            case Fault::Unauthorized:
                send(s, 401, {});
                break;
            case Fault::Drop:
                s->abort();
                break;
            case Fault::Cut: {
                // The default body is 24 bytes of JSON broken off inside an object, announced as
                // 124, so the client sees the close before the promised end.
                const QByteArray body = fault.body.isEmpty() ? QByteArray("{\"statusCode\":0,\"data\":{") : fault.body;
                s->write(httpHead(fault.status, body.size() + 100) + body);
                s->flush();
                s->disconnectFromHost();
                break;
            }
            case Fault::Huge:
                // The JSON around the filler adds 11 bytes to hugeBytes.
                send(s, fault.status, "{\"data\":\"" + QByteArray(fault.hugeBytes, 'x') + "\"}");
                break;
            case Fault::Drip: {
                // Announces 1,048,576 bytes; at one every 10 ms they would take almost three
                // hours.
                s->write(httpHead(fault.status, 1 << 20));
                // A child of the socket, so the dripping ends when the socket is deleted.
                auto *drip = new QTimer(s);
                QObject::connect(drip, &QTimer::timeout, s, [this, s] {
                    s->write(" ");
                    ++dripped;
                });
                drip->start(10);
                break;
            }
            case Fault::Silent:
                break;
            }
        });
        return;
    }
    const Reply reply = route(request);
    // The reply is settled now and only its sending waits; later changes to the scripts do not
    // alter it.
    later(reply.delayMs, socket, [reply](QTcpSocket *s) { send(s, reply.status, reply.body); });
}

// --- Kaspi ------------------------------------------------------------------------------------------

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray envelope(const QJsonObject &data)
{
    return json({ { "statusCode", 0 }, { "data", data } });
}

// A refusal is told by a non-zero statusCode in the body; the HTTP status is chosen separately by
// route() and is often still 200.
QByteArray refused(int code, const QString &text)
{
    return json({ { "statusCode", code }, { "errorText", text } });
}

} // namespace

KaspiSimulator::KaspiSimulator(Clock &clock, QObject *parent)
    : TerminalSimulator(clock, parent)
{
}

// Replaces both tokens at once, so the previous pair stops working. The counter keeps pairs
// distinct even when the clock stands still: the first issue at 1234567 ms gives "access-1-34567"
// and "refresh+1/34567".
QJsonObject KaspiSimulator::issueTokens()
{
    ++m_issued;
    accessToken = QStringLiteral("access-%1-%2").arg(m_issued).arg(m_clock.nowMs() % 100000);
    refreshToken = QStringLiteral("refresh+%1/%2").arg(m_issued).arg(m_clock.nowMs() % 100000);
    tokenExpiresMs = m_clock.nowMs() + tokenLifeMs;
    // The text is local time and only informs the client; route() checks tokenExpiresMs, so a
    // custom expirationText does not change when the token ends.
    const QString expiry = expirationText.isNull()
        ? QDateTime::fromMSecsSinceEpoch(tokenExpiresMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        : expirationText;
    return { { "accessToken", accessToken }, { "refreshToken", refreshToken }, { "expirationDate", expiry } };
}

QJsonObject KaspiSimulator::processState(const Process &process) const
{
    // Started at 1000 with processMs 5000, a process waits up to 5999 and shows its end from 6000
    // on. Running never ends.
    const bool running
        = process.script.outcome == Script::Running || m_clock.nowMs() - process.startedMs < process.script.processMs;
    if (running)
        return { { "status", "wait" }, { "message", "Ожидание клиента" } };
    // Comes after the wait and before the outcome, so failures are hidden behind "unknown" as
    // well.
    if (process.actualized < process.script.actualizeNeeded)
        return { { "status", "unknown" } };
    if (process.script.outcome == Script::Fail)
        return { { "status", "fail" }, { "message", process.script.failMessage } };
    const bool qr = process.script.qr;
    QJsonObject cheque { { "method", qr ? "qr" : "card" }, { "storeName", storeName },
        { "address", "Шымкент, ул. Байтурсынова 12" }, { "status", "Успешно" },
        { "amount", QStringLiteral("%1 ₸").arg(process.amount) }, { "date", "16.12.2026 10:00" },
        { "terminalId", terminalId } };
    if (qr) {
        cheque.insert("orderNumber", process.txId);
    } else {
        cheque.insert("cardMask", "4400 43** **** 1234");
        cheque.insert("rrn", process.txId);
    }
    // The number is taken from the process id: "p3" gives 700003.
    return { { "status", "success" }, { "message", "Успешно" }, { "transactionId", 700000 + process.id.mid(1).toInt() },
        { "chequeInfo", cheque } };
}

QList<KaspiSimulator::Process> KaspiSimulator::approved() const
{
    QList<Process> charged;
    // Goes by the script alone, so a process counts from its creation, even while its status is
    // still "wait" or "unknown".
    std::copy_if(processes.begin(), processes.end(), std::back_inserter(charged),
        [](const Process &process) { return process.script.outcome == Script::Success; });
    return charged;
}

KaspiSimulator::Reply KaspiSimulator::route(const Request &request)
{
    const QString path = request.path;
    if (path == QLatin1String("/v2/register")) {
        // Registering turns protection on; from here other methods need the token just issued.
        // Register and revoke stand before the token check because they are how a client gets one.
        secure = true;
        return { 200, envelope(issueTokens()) };
    }
    if (path == QLatin1String("/v2/revoke")) {
        // Full decoding turns a sent %2B back into the "+" of the token. The empty check keeps a
        // request without a token from matching before any was issued.
        if (refreshToken.isEmpty() || request.query.queryItemValue("refreshToken", QUrl::FullyDecoded) != refreshToken)
            return { 401, {} };
        return { 200, envelope(issueTokens()) };
    }
    if (secure && (request.headers.value("accesstoken") != accessToken.toUtf8() || m_clock.nowMs() >= tokenExpiresMs))
        return { 401, {} };
    if (path == QLatin1String("/v2/deviceinfo"))
        return { 200, envelope({ { "terminalId", terminalId }, { "posNum", "1" } }) };
    if (path == QLatin1String("/v2/payment") || path == QLatin1String("/v2/refund")) {
        bool ok = false;
        const qint64 amount = request.query.queryItemValue("amount").toLongLong(&ok);
        // A missing amount, or one such as "10.5", fails the conversion and is refused without
        // creating a process or using up a queued script.
        if (!ok || amount <= 0)
            return { 200, refused(-1, QStringLiteral("Неверная сумма")) };
        Process process;
        process.id = QStringLiteral("p%1").arg(processes.size() + 1);
        process.kind = path.mid(4);
        process.amount = amount;
        process.startedMs = m_clock.nowMs();
        // Copied into the process, so changing script later does not affect payments under way.
        process.script = queued.isEmpty() ? script : queued.takeFirst();
        // The last nine digits of the start time: 1765432109876 gives 432109876, hence
        // "Q432109876" for QR and "643210987601" for a card.
        const QString number = QString::number(process.startedMs % 1'000'000'000).rightJustified(9, '0');
        process.txId = process.script.qr ? "Q" + number : "6" + number + "01";
        processes.append(process);
        return { 200, envelope({ { "processId", process.id } }) };
    }
    if (path == QLatin1String("/v2/status") || path == QLatin1String("/v2/actualize")) {
        const QString id = request.query.queryItemValue("processId");
        for (Process &process : processes) {
            if (process.id != id)
                continue;
            // Counted before the state is built, so with actualizeNeeded 2 the second actualize
            // already returns the outcome if the wait is over.
            if (path == QLatin1String("/v2/actualize"))
                ++process.actualized;
            return { 200, envelope(processState(process)) };
        }
        return { 200, refused(3, QStringLiteral("Процесс не найден")) };
    }
    return { 404, refused(404, QStringLiteral("Unknown method")) };
}

// --- Halyk ------------------------------------------------------------------------------------------

HalykSimulator::HalykSimulator(Clock &clock, QObject *parent)
    : TerminalSimulator(clock, parent)
{
}

QString HalykSimulator::operationOf(const Request &request) const
{
    // The operation is named in the body, not the path; a body that is not a JSON object gives an
    // empty name.
    return QJsonDocument::fromJson(request.body).object().value("task").toString();
}

HalykSimulator::Reply HalykSimulator::route(const Request &request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QString task = doc.object().value("task").toString();
    if (request.method != "POST" || !doc.isObject() || task.isEmpty())
        return { 200, "BAD REQUEST: no task" };
    if (task == QLatin1String("echo"))
        return { 200, json({ { "data", QJsonObject { { "result", "0" }, { "terminalId", terminalId } } } }) };
    if (task != QLatin1String("purchase") && task != QLatin1String("refund"))
        return { 200, "BAD REQUEST: unknown task " + task.toUtf8() };
    const QJsonObject data = doc.object().value("data").toObject();
    const QString amount = data.value("amount").toString();
    bool ok = false;
    // The amount must be a JSON string: "500" passes, while the number 500 reads as empty text,
    // converts to 0 and is refused.
    if (amount.toLongLong(&ok) <= 0 || !ok)
        return { 200, "BAD REQUEST: amount must be whole tenge as text" };
    if (task == QLatin1String("refund") && data.value("tagRRN").toString().isEmpty())
        return { 200, "BAD REQUEST: tagRRN is required" };

    // Taken only after the checks above, so an echo or a malformed request leaves the queue as it
    // was.
    const Script now = queued.isEmpty() ? script : queued.takeFirst();
    QJsonObject answer { { "result", now.result } };
    if (now.result != QLatin1String("0")) {
        answer.insert("msg", now.msg.isEmpty() && now.result == QLatin1String("1008") ? "Terminal busy" : now.msg);
        return { 200, json({ { "data", answer } }), now.operationMs };
    }
    // "5" and eleven digits padded with zeros: the first approval gets 500000000001.
    const QString rrn = QStringLiteral("5%1").arg(++m_rrn, 11, 10, QLatin1Char('0'));
    // Recorded before the reply's delay begins, so it stays even if the client hangs up meanwhile.
    approved.append({ task, amount.toLongLong(), rrn, now.qr });
    answer.insert("terminalId", terminalId);
    answer.insert("channel", now.qr ? 7 : 1);
    answer.insert("tagRRN", rrn);
    if (!now.qr && task == QLatin1String("purchase"))
        answer.insert("cardNo", "5169 49** **** 7781");
    answer.insert("receiptInfo",
        QStringLiteral("HALYK BANK\n%1\nСУММА: %2 KZT\nRRN: %3\nОДОБРЕНО")
            .arg(task == QLatin1String("refund") ? "ВОЗВРАТ" : "ПОКУПКА", amount, rrn));
    return { 200, json({ { "data", answer } }), now.operationMs };
}

} // namespace kassa
