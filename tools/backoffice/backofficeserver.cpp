/*
 * Accepts loopback connections, gathers the bytes of each until parseHttpRequest finds a whole
 * request, and passes that request to serve. There it is recorded and announced, then compared
 * with the pending faults. The first fault that matches takes over the answer, and a request that
 * meets none goes to route, which reads and changes the in-memory seed data, tokens and records.
 * Replies are written by send, or by flood for the one body too large to build at once. Delays and
 * slow answers run on timers and socket signals, so one stalled client does not hold up the
 * others.
 */
#include "tools/backoffice/backofficeserver.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace kassa {

namespace {

// Works on a copy, so the seeded record keeps its PIN for later logins while the answer goes out
// without it.
QJsonObject publicCashier(const QJsonObject &record)
{
    QJsonObject copy = record;
    copy.remove(QStringLiteral("pin"));
    return copy;
}

} // namespace

BackOfficeServer::BackOfficeServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // Shared with the readyRead handler, so a request split over several reads keeps
            // growing in one buffer for as long as the connection lives.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                Request request;
                if (parseHttpRequest(*buffer, request)) {
                    // Emptied before serving, because some faults leave the connection open and
                    // further bytes must start a new request.
                    buffer->clear();
                    serve(socket, request);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

quint16 BackOfficeServer::listen(quint16 port)
{
    // Binds to the loopback address only, so other machines cannot connect. The port is read back
    // from the socket because a requested 0 is replaced by the one the system picked.
    return m_server.listen(QHostAddress::LocalHost, port) ? m_server.serverPort() : 0;
}

QString BackOfficeServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(m_server.serverPort());
}

void BackOfficeServer::setFault(const QString &pathPrefix, Fault fault)
{
    // Order matters: serve takes the first entry whose prefix fits, so an earlier fault with times
    // -1 hides later ones for the same paths until clearFaults.
    m_faults.append({ pathPrefix, fault });
}

void BackOfficeServer::send(QTcpSocket *socket, int status, const QByteArray &body, qsizetype declaredLength,
    const QByteArray &contentType, bool close)
{
    // A negative declaredLength means the body's real size. Any other value goes into the head
    // unchecked, which is how the faults announce more than they send.
    socket->write(httpHead(status, declaredLength >= 0 ? declaredLength : body.size(), contentType) + body);
    socket->flush();
    // disconnectFromHost still delivers what is waiting to be written, so closing here does not
    // cut the body.
    if (close)
        socket->disconnectFromHost();
}

namespace {
const QByteArray kPortalPage = "<!DOCTYPE html><html><head><title>Wi-Fi</title></head>"
                               "<body><form action=\"/login\">Войдите в сеть</form></body></html>";
}

void BackOfficeServer::flood(QTcpSocket *socket, const Fault &fault)
{
    // The opening bracket is the first byte of the body, which is why the count below starts at
    // hugeBytes - 1. A length of -1 leaves the header out, and the client must read until the
    // close.
    socket->write(httpHead(fault.status, fault.announceLength ? fault.hugeBytes : -1) + "[");
    static const QByteArray chunk = [] {
        // An item takes 44 bytes in UTF-8, so 1489 whole items fit into 64 KiB and a chunk is
        // 65516 bytes.
        const QByteArray item = R"({"_id":"flood","name":"Нан","price":180},)";
        return item.repeated(64 * 1024 / item.size());
    }();
    auto left = std::make_shared<qsizetype>(fault.hugeBytes - 1);
    auto refill = [socket, left] {
        // Only a little ahead of the reader: the answer is never held whole on either side.
        while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
            // The last write is trimmed to the bytes left, so the body comes to exactly hugeBytes
            // even when that falls in the middle of an item.
            const qsizetype n = std::min(*left, chunk.size());
            socket->write(chunk.constData(), n);
            *left -= n;
        }
        if (*left == 0)
            socket->disconnectFromHost();
    };
    // Each time the socket hands bytes on, the queue is topped up again. The shared counter
    // carries the remaining amount from one call to the next.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

void BackOfficeServer::serve(QTcpSocket *socket, const Request &request)
{
    // Recorded before the signal, so a slot can read requests.last(), and before the faults, so a
    // dropped request is listed too. A directly connected slot may still call setFault for this
    // very request.
    requests.append(request);
    Q_EMIT requestReceived(request.path);

    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        if (!request.path.startsWith(m_faults[i].first))
            continue;
        // Copied because the entry may be removed on the next lines while the answer still needs
        // its fields.
        const Fault fault = m_faults[i].second;
        // With times 2 the first request leaves 1 and the second removes the entry. A count of -1
        // is never lowered, so that fault stays.
        if (fault.times > 0 && --m_faults[i].second.times == 0)
            m_faults.removeAt(i);
        // Captures by value, since with a delay it runs after serve has returned.
        auto act = [socket, fault] {
            switch (fault.kind) {
            case Fault::Answer:
                send(socket, fault.status, QJsonDocument(fault.body).toJson(QJsonDocument::Compact));
                break;
            case Fault::Malformed:
                send(socket, fault.status, "{\"not json");
                break;
            case Fault::Truncated:
                // Sends 16 bytes where 400 are announced, then closes.
                send(socket, fault.status, "{\"order\":{\"_id\":", 400);
                break;
            case Fault::Cut: {
                const QByteArray body = QJsonDocument(fault.body).toJson(QJsonDocument::Compact);
                // Keeps the connection open past the write; the timer closes it 50 ms later. The
                // socket is the timer's context, so nothing runs if it is already gone.
                send(socket, fault.status, body, body.size() + 100, "application/json", false);
                QTimer::singleShot(50, socket, [socket] { socket->disconnectFromHost(); });
                break;
            }
            case Fault::Drop:
                // Unlike disconnectFromHost, abort closes at once and throws away anything unsent.
                socket->abort();
                break;
            case Fault::Silent:
                break;
            case Fault::Stall:
                send(socket, fault.status, {}, 4096, "application/json", false);
                break;
            case Fault::Drip: {
                // Announces 1048576 bytes. At the default 20 ms a byte that is nearly six hours,
                // so a client's own time limit should end it first. The timer is the socket's
                // child and stops with it.
                send(socket, fault.status, {}, 1 << 20, "application/json", false);
                auto *drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                drip->start(fault.dripMs);
                break;
            }
            case Fault::Page:
                send(socket, fault.status, kPortalPage, -1, "text/html; charset=utf-8");
                break;
            case Fault::Flood:
                flood(socket, fault);
                break;
            case Fault::Huge: {
                QByteArray page = kPortalPage;
                // Padded with spaces up to hugeBytes. The lower bound of 0 keeps the page whole
                // when hugeBytes is smaller than the page.
                page.append(QByteArray(std::max<qsizetype>(0, fault.hugeBytes - page.size()), ' '));
                send(socket, fault.status, page, -1, "text/html; charset=utf-8");
                break;
            }
            }
        };
        if (fault.delayMs > 0)
            QTimer::singleShot(fault.delayMs, socket, act);
        else
            act();
        // A faulted request never reaches route, so a sale sent into a fault is not stored and its
        // resend counts as the first.
        return;
    }
    const Reply reply = route(request);
    send(socket, reply.status, QJsonDocument(reply.body).toJson(QJsonDocument::Compact));
}

// Checks run from the outside in: the two owner routes, the device prefix, the device token, then
// the route name. Device routes ignore the method, and paths are compared with their query
// included.
BackOfficeServer::Reply BackOfficeServer::route(const Request &request)
{
    // A body that is not a JSON object reads as an empty one, so the routes need no separate parse
    // error.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString path = request.path;

    if (request.method == "POST" && path == QLatin1String("/api/auth/login")) {
        if (body.value("username").toString() != ownerUser || body.value("password").toString() != ownerPassword)
            return { 401, { { "message", "Invalid credentials" } } };
        return { 200, { { "token", "owner-session" } } };
    }
    if (request.method == "POST" && path == QLatin1String("/api/pos-terminal/devices")) {
        if (request.headers.value("authorization") != "Bearer owner-session")
            return { 401, { { "message", "Unauthorized" } } };
        const QString token = issueToken.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : issueToken;
        deviceTokens.append(token);
        return { 201, { { "deviceToken", token } } };
    }
    if (!path.startsWith(QLatin1String("/api/pos-terminal/")))
        return { 404, { { "message", "route not found" } } };
    if (!deviceTokens.contains(QString::fromLatin1(request.headers.value("x-device-token"))))
        return { 401, { { "message", "Invalid device token" } } };

    const QString route = path.mid(QStringLiteral("/api/pos-terminal/").size());
    // Keeps the first record with a given clientUuid and ignores resends. The caller answers 201
    // either way, so a till that lost the first answer can repeat the request.
    auto dedupe = [&body](QList<QJsonObject> &list) {
        for (const QJsonObject &known : list)
            if (known.value("clientUuid") == body.value("clientUuid"))
                return;
        list.append(body);
    };
    if (route == QLatin1String("bootstrap"))
        return { 200, { { "device", QJsonObject { { "name", "Касса 1" } } }, { "shop", shop } } };
    if (route == QLatin1String("cashiers")) {
        // Lists only id and name; permissions come with the single record or after login.
        QJsonArray list;
        for (const QJsonValue &c : cashiers)
            list.append(QJsonObject { { "id", c.toObject().value("id") }, { "name", c.toObject().value("name") } });
        return { 200, { { "cashiers", list } } };
    }
    if (route.startsWith(QLatin1String("cashiers/"))) {
        // The path is kept as sent, so the id is decoded here: "cashiers/c%201" looks for "c 1".
        // The 9 is the length of "cashiers/".
        const QString id = QUrl::fromPercentEncoding(route.mid(9).toLatin1());
        for (const QJsonValue &c : cashiers)
            if (c.toObject().value("id").toString() == id)
                return { 200, { { "cashier", publicCashier(c.toObject()) } } };
        return { 404, { { "message", "Cashier not found" } } };
    }
    if (route == QLatin1String("login")) {
        for (const QJsonValue &c : cashiers) {
            const QJsonObject record = c.toObject();
            // Without a cashierId the first cashier with that PIN is taken. JSON types count as
            // well: the number 1111 does not match the string "1111".
            const bool idMatches = !body.contains("cashierId") || record.value("id") == body.value("cashierId");
            if (idMatches && record.value("pin") == body.value("pin"))
                return { 200, { { "cashier", publicCashier(record) } } };
        }
        return { 401, { { "message", "Wrong PIN" } } };
    }
    if (route == QLatin1String("catalog"))
        return { 200, catalog };
    if (route == QLatin1String("clients"))
        return { 200, { { "clients", clients } } };
    if (route == QLatin1String("cards"))
        return { 200, { { "cards", cards } } };
    if (route == QLatin1String("sales")) {
        dedupe(sales);
        // Derived from clientUuid, so a resend gets the same order id: "abc" gives "srv-abc" each
        // time.
        return { 201, { { "order", QJsonObject { { "_id", "srv-" + body.value("clientUuid").toString() } } } } };
    }
    if (route == QLatin1String("refunds")) {
        dedupe(refunds);
        return { 201, { { "ok", true } } };
    }
    if (route == QLatin1String("session-events")) {
        dedupe(sessionEvents);
        return { 201, { { "ok", true } } };
    }
    if (route == QLatin1String("cash-movements")) {
        dedupe(cashMoves);
        return { 201, { { "ok", true } } };
    }
    return { 404, { { "message", "route not found" } } };
}

} // namespace kassa
