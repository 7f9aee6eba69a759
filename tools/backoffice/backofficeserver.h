#pragma once

// A back-office server for development and tests: plain HTTP on 127.0.0.1, the owner and device routes
// with in-memory state, records deduplicated by clientUuid, and faults on demand (a status and body,
// a delay, a malformed or truncated body, a dropped connection, silence, a head followed by silence or
// by a drip, a page that is not JSON, a very large answer).

#include "tools/httpwire/httpwire.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace kassa {

class BackOfficeServer : public QObject {
    Q_OBJECT
public:
    struct Fault {
        // Truncated: fewer bytes than announced, then the connection is closed. Cut: the fault's body,
        // announced 100 bytes longer, and the connection closed a moment later (Qt then reports no
        // error at all). Stall: the head, then
        // nothing. Drip: the head, then one byte of a long body every dripMs. Page: an HTML page with
        // the status. Huge: an HTML page of hugeBytes with the status. Flood: a JSON array of hugeBytes,
        // written only as fast as the client reads it (so the server never holds it), its length
        // announced in the head unless announceLength is false (then the end is the connection's close).
        enum Kind { Answer, Malformed, Truncated, Cut, Drop, Silent, Stall, Drip, Page, Huge, Flood };
        Kind kind = Answer;
        int status = 500;
        QJsonObject body;
        int delayMs = 0;
        int times = 1; // how many requests it applies to; -1 for all
        int dripMs = 20;
        qsizetype hugeBytes = 10 * 1024 * 1024;
        bool announceLength = true;
    };
    using Request = HttpRequest;

    explicit BackOfficeServer(QObject *parent = nullptr);

    // 0 picks a free port. Returns the port, or 0 when it could not listen.
    quint16 listen(quint16 port = 0);
    [[nodiscard]] QString baseUrl() const;

    // The next request(s) whose path starts with pathPrefix get this fault instead of an answer.
    void setFault(const QString &pathPrefix, Fault fault);
    void clearFaults() { m_faults.clear(); }

    // Seed data.
    QString ownerUser = QStringLiteral("owner");
    QString ownerPassword = QStringLiteral("secret");
    QJsonObject shop { { "_id", "shop-1" }, { "name", "Береке" }, { "address", "Шымкент, ул. Байтурсынова 12" } };
    QJsonArray cashiers; // full cashier records, each with a "pin" field kept server-side
    QJsonObject catalog { { "items", QJsonArray {} }, { "priceTiers", QJsonArray {} } };
    QJsonArray clients;
    QJsonArray cards;

    // What reached the server, deduplicated by clientUuid, in arrival order.
    QList<QJsonObject> sales, refunds, sessionEvents, cashMoves;
    QList<Request> requests;
    QStringList deviceTokens;
    // The device token the next registrations get (a fresh one each when empty).
    QString issueToken;

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    void serve(QTcpSocket *socket, const Request &request);
    static void flood(QTcpSocket *socket, const Fault &fault);
    struct Reply {
        int status = 200;
        QJsonObject body;
    };
    Reply route(const Request &request);
    static void send(QTcpSocket *socket, int status, const QByteArray &body, qsizetype declaredLength = -1,
        const QByteArray &contentType = "application/json", bool close = true);

    QTcpServer m_server;
    QList<QPair<QString, Fault>> m_faults;
};

} // namespace kassa
