#pragma once

// Bank terminal simulators for development and tests: a Kaspi Smart POS integration interface (v2) and
// a Halyk cash-register mode terminal, on 127.0.0.1. They record every request they get, follow a
// script per operation (approve, decline, busy, QR or card, how long the customer takes) and answer
// with faults on demand (a given status and body, silence, a dropped or cut connection, a huge body).
// Their waits run on a Clock, so tests move time instead of sleeping.

#include "tools/httpwire/httpwire.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrlQuery>
#include <memory>
#include <vector>

class QTcpSocket;

namespace kassa {

class Clock;
class ClockTimer;

class TerminalSimulator : public QObject {
    Q_OBJECT
public:
    struct Fault {
        // Answer: the status and body as given. Silent: never answers. Drop: closes the connection
        // without a word. Cut: the body announced longer than sent, then the connection closed. Huge: a
        // body of hugeBytes. Unauthorized: status 401. Drip: the head, then one byte of a long body
        // every 10 ms of real time (a peer no idle time-out ever ends).
        enum Kind { Answer, Silent, Drop, Cut, Huge, Unauthorized, Drip };
        Kind kind = Answer;
        int status = 200;
        QByteArray body;
        int times = 1; // how many requests it applies to; -1 for all
        qint64 delayMs = 0; // on the simulator's clock
        qsizetype hugeBytes = 2 * 1024 * 1024;
    };
    struct Request {
        QByteArray method;
        QString path; // without the query
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 atMs = 0; // on the simulator's clock
    };

    explicit TerminalSimulator(Clock &clock, QObject *parent = nullptr);
    ~TerminalSimulator() override;

    // 0 picks a free port. Returns the port, or 0 when it could not listen.
    quint16 listen(quint16 port = 0);
    // The terminal switched off: no more connections, the open ones dropped. listen() again switches it on.
    void switchOff();
    [[nodiscard]] quint16 port() const { return m_port; }
    // Every connection then speaks TLS with this certificate (and the chain above it).
    void setTls(const QSslCertificate &certificate, const QSslKey &key, const QList<QSslCertificate> &chain = {});

    // The next request(s) of this operation (a Kaspi path such as "/v2/payment", a Halyk task such as
    // "purchase") get the fault instead of their answer.
    void setFault(const QString &operation, Fault fault);
    void clearFaults() { m_faults.clear(); }

    [[nodiscard]] int count(const QString &operation) const;
    // Requests received and not answered yet (delayed, or silent).
    [[nodiscard]] int held() const;

    QList<Request> requests;
    qint64 dripped = 0; // body bytes sent by Drip faults

Q_SIGNALS:
    void requestReceived(const QString &operation);

protected:
    struct Reply {
        int status = 200;
        QByteArray body;
        qint64 delayMs = 0; // on the clock
    };
    virtual Reply route(const Request &request) = 0;
    [[nodiscard]] virtual QString operationOf(const Request &request) const { return request.path; }
    Clock &m_clock;

private:
    class Server;
    void serve(QTcpSocket *socket, const Request &request);
    void later(qint64 delayMs, QTcpSocket *socket, std::function<void(QTcpSocket *)> act);
    static void send(QTcpSocket *socket, int status, const QByteArray &body, qsizetype declaredLength = -1);

    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
    QList<QPair<QString, Fault>> m_faults;
    std::vector<std::unique_ptr<ClockTimer>> m_timers;
    QList<QPointer<QTcpSocket>> m_waiting;
};

class KaspiSimulator final : public TerminalSimulator {
    Q_OBJECT
public:
    struct Script {
        enum Outcome { Success, Fail, Running };
        Outcome outcome = Success;
        bool qr = false;
        qint64 processMs = 0; // how long the customer takes, on the clock
        int actualizeNeeded = 0; // actualize requests before the process shows its end ("unknown" till then)
        QString failMessage = QStringLiteral("Операция отклонена");
    };
    struct Process {
        QString id;
        QString kind; // "payment" or "refund"
        qint64 amount = 0;
        qint64 startedMs = 0;
        Script script;
        int actualized = 0;
        QString txId; // the rrn (card) or order number (QR) a success reports
    };

    explicit KaspiSimulator(Clock &clock, QObject *parent = nullptr);

    Script script; // for every new process unless one is queued
    QList<Script> queued; // taken one per new process
    QString terminalId = QStringLiteral("KSP-00417");
    QString storeName = QStringLiteral("Береке");

    // Protection: when on, every request but register and revoke needs the current access token, and a
    // token past its expiry gets 401.
    bool secure = false;
    QString accessToken;
    QString refreshToken;
    qint64 tokenExpiresMs = 0;
    qint64 tokenLifeMs = 24LL * 3'600'000;
    // The expirationDate text sent with new tokens; when null, the expiry as "yyyy-MM-dd HH:mm:ss".
    QString expirationText;

    QList<Process> processes;

    // The processes whose customer pays (or has paid): what this terminal charged or refunded.
    [[nodiscard]] QList<Process> approved() const;

protected:
    Reply route(const Request &request) override;

private:
    QJsonObject issueTokens();
    QJsonObject processState(const Process &process) const;
    int m_issued = 0;
};

class HalykSimulator final : public TerminalSimulator {
    Q_OBJECT
public:
    struct Script {
        QString result = QStringLiteral("0"); // "0", "1008" busy, or any refusal code
        QString msg;
        bool qr = false;
        qint64 operationMs = 0; // how long the customer takes, on the clock
    };

    // A purchase or refund the terminal approved (result "0"), whether or not its answer reached the till.
    struct Operation {
        QString task; // "purchase" or "refund"
        qint64 amount = 0;
        QString rrn;
        bool qr = false;
    };

    explicit HalykSimulator(Clock &clock, QObject *parent = nullptr);

    Script script;
    QList<Script> queued;
    QString terminalId = QStringLiteral("HLK-20931");
    QList<Operation> approved;

protected:
    Reply route(const Request &request) override;
    [[nodiscard]] QString operationOf(const Request &request) const override;

private:
    int m_rrn = 0;
};

} // namespace kassa
