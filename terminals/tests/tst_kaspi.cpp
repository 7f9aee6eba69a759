// The Kaspi protocol against the simulator on 127.0.0.1, the till's clock moved by hand: result
// mapping, refusals and unreadable answers, polling with its deadline and actualize gap, loss of
// contact, stop-wait and recheck, and the protected mode's token refresh.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/readonlystore.h"
#include "terminals/kaspi.h"
#include "terminals/tests/terminaltestkit.h"

#include <QDateTime>
#include <QNetworkAccessManager>

using namespace kassa;

// Takes the Kaspi client through payments, refunds, rechecks and registration against a live
// simulator. A payment is one start request that yields a process id, then status requests
// repeated on the till's clock until the process ends, so most tests call finish(), which moves
// the clock a second at a time and lets the exchange settle between steps. init() renews the store
// and the simulator before each test function and data row; the clock, network manager, link and
// temporary directory stay. Tests of the protected mode share one set of certificates, made on
// first use, and skip themselves if it could not be made.
Q_DECLARE_METATYPE(TerminalSimulator::Fault::Kind)
Q_DECLARE_METATYPE(TerminalError::Kind)

namespace {

// Running openssl is slow, so the set is made once per run and shared. A failed openssl call
// leaves the leaf null, because make() reads the results only after all the calls have worked; a
// null leaf is what callers test before they skip.
TestCertificates &certificates()
{
    static TestCertificates certs;
    // A static initialiser runs once, so a failure is not retried by later tests. It has to follow
    // certs, which it fills.
    static const bool made = certs.make();
    if (!made)
        certs.error += QStringLiteral(" (failed)");
    return certs;
}

// Local time to the second with no offset, such as 2026-12-20T08:30:00. Milliseconds are dropped,
// so two times within the same second compare equal.
QString localIso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
}

} // namespace

class TestKaspi : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    QNetworkAccessManager m_network;
    QTemporaryDir m_dir;
    MemorySecretStore m_secrets;
    // Built from the clock and the secret store, so it is declared after them and destroyed before
    // them; the same order keeps the temporary directory in place until the store is gone.
    std::unique_ptr<LocalStore> m_store;
    TerminalLink m_link { m_network, m_clock, nullptr, {}, {} };
    std::unique_ptr<KaspiSimulator> m_sim;
    // Ids in the order processStarted reported them. An empty list means the client never learned
    // of a process; a repeated report would show up as a second entry.
    QStringList m_started;

    // A plain record without tokens or key pin; protect() or kaspiRegister() supplies what the
    // protected mode needs. The port is read at call time because it belongs to the current
    // simulator.
    TerminalRecord terminal() const
    {
        TerminalRecord record;
        record.id = QStringLiteral("t1");
        record.provider = kKaspi;
        record.name = QStringLiteral("Kaspi 1");
        record.host = QStringLiteral("127.0.0.1");
        record.port = m_sim->port();
        return record;
    }

    // The callback writes to this object's m_started. A test that wants to stop the wait keeps the
    // returned call in a variable, since it needs its cancel member later.
    TerminalCall call()
    {
        TerminalCall call;
        call.devavName = QStringLiteral("Касса 1");
        call.processStarted = [this](const QString &id) { m_started.append(id); };
        return call;
    }

    // HTTPS with the test CA, a token that runs out in expiresInMs, stored in the terminal list.
    bool protect(TerminalRecord &record, qint64 expiresInMs, const QString &refreshToken)
    {
        TestCertificates &certs = certificates();
        if (certs.leaf.isNull())
            return false;
        m_sim->setTls(certs.leaf, certs.leafKey);
        m_link.extraCaCertificates = { certs.ca };
        m_sim->secure = true;
        m_sim->accessToken = QStringLiteral("access-0");
        m_sim->refreshToken = refreshToken;
        // The simulator and the record get the same tokens and expiry, taken from the same clock,
        // so the refresh decision depends only on expiresInMs.
        m_sim->tokenExpiresMs = m_clock.nowMs() + expiresInMs;
        record.secure = true;
        record.token = m_sim->accessToken;
        record.refreshToken = refreshToken;
        record.tokenExp = localIso(m_clock.nowMs() + expiresInMs);
        // The list must be in the store before the payment starts: the tests read the refreshed
        // tokens back from there.
        saveTerminals(*m_store, { record });
        return true;
    }

    // The default limit of 400 seconds of till time lies beyond the longest wait, about 331
    // seconds. The second wait gives the operation time to end after the last step. A failed
    // QVERIFY here returns from this helper only, so the calling test goes on to its own checks.
    template <typename T> void finish(const std::shared_ptr<Outcome<T>> &out, qint64 maxMs = 400'000)
    {
        drive(m_clock, *m_sim, *out, 1000, maxMs);
        QVERIFY(waitUntil([&] { return out->done; }));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The old store has to let go of the database before the file is removed; an open file
        // cannot be deleted on every platform. Removing it gives each row an empty terminal list.
        m_store.reset();
        QFile::remove(m_dir.filePath("kaspi.db"));
        m_store = std::make_unique<LocalStore>(m_dir.path(), QStringLiteral("kaspi.db"), m_clock, m_secrets);
        // The link keeps a bare pointer, so it must be set again whenever the store is replaced.
        m_link.store = m_store.get();
        // The link outlives the test, and without this the test CA would stay trusted in tests
        // that never asked for it.
        m_link.extraCaCertificates.clear();
        m_sim = std::make_unique<KaspiSimulator>(m_clock);
        QVERIFY(m_sim->listen());
        m_started.clear();
    }

    void paymentMapsCardAndQr_data()
    {
        QTest::addColumn<bool>("qr");
        QTest::newRow("card") << false;
        QTest::newRow("qr") << true;
    }
    void paymentMapsCardAndQr()
    {
        QFETCH(bool, qr);
        m_sim->script.qr = qr;
        // Five seconds on the till's clock, so the result comes only after some polling rather
        // than with the first status.
        m_sim->script.processMs = 5000;
        auto out = start(terminalPay(m_link, terminal(), 1500, call()));
        finish(out);
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        const TerminalResult result = *out->value;
        QCOMPARE(m_sim->count("/v2/payment"), 1);
        // The whole query is compared, so a parameter added, renamed or reordered fails here.
        QCOMPARE(m_sim->requests[0].query.toString(), QStringLiteral("amount=1500&owncheque=true"));
        QCOMPARE(m_started, QStringList { "p1" });
        QCOMPARE(result.provider, kKaspi);
        QCOMPARE(result.terminalName, QStringLiteral("Kaspi 1"));
        QCOMPARE(result.terminalId, m_sim->terminalId);
        QCOMPARE(result.method, qr ? QStringLiteral("qr") : QStringLiteral("card"));
        QVERIFY(result.txId.startsWith(qr ? "Q" : "6"));
        QCOMPARE(result.cardMask, qr ? QString() : QStringLiteral("4400 43** **** 1234"));
        // The slip is compared whole and in order: a card payment adds the mask and the RRN, a QR
        // payment the transaction number instead, and join() leaves no line break at the end.
        QStringList slip { "Береке", "Шымкент, ул. Байтурсынова 12", "Успешно", "1500 ₸" };
        if (!qr)
            slip << "4400 43** **** 1234"
                 << "RRN: " + result.txId;
        else
            slip << "№ " + result.txId;
        slip << "16.12.2026 10:00";
        QCOMPARE(result.slip, slip.join('\n'));
    }

    // A failure reported by the status of a known process is final: the outcome is Error with the
    // terminal's own text, not an open one, and no code is added to it.
    void declineCarriesTheTerminalsMessage()
    {
        m_sim->script.outcome = KaspiSimulator::Script::Fail;
        auto out = start(terminalPay(m_link, terminal(), 700, call()));
        finish(out);
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Error);
        QCOMPARE(out->error->message, QStringLiteral("Операция отклонена"));
    }

    // The rows split in two. An answer that can be read and refuses, or names no process, is an
    // Error; one that is missing or cannot be read is Unknown, because the payment may be running.
    void startAnswers_data()
    {
        QTest::addColumn<TerminalSimulator::Fault::Kind>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TerminalError::Kind>("kind");
        QTest::addColumn<QString>("message");
        using F = TerminalSimulator::Fault;
        using K = TerminalError::Kind;
        QTest::newRow("401") << F::Unauthorized << 401 << QByteArray() << K::Error << "kaspiAuth";
        // The HTTP status decides before the body does: statusCode 0 would otherwise read as
        // accepted.
        QTest::newRow("403 with a body") << F::Answer << 403 << QByteArray("{\"statusCode\":0}") << K::Error
                                         << "kaspiAuth";
        QTest::newRow("blocked") << F::Answer << 200 << QByteArray("{\"statusCode\":106}") << K::Error
                                 << "kaspiBlocked";
        QTest::newRow("refusal") << F::Answer << 200
                                 << QByteArray("{\"statusCode\":2,\"errorText\":\"Нет связи с банком\"}") << K::Error
                                 << "Нет связи с банком (2)";
        // The text may also come inside "data"; the result has the same form, text and then code:
        // "Сумма (7)".
        QTest::newRow("refusal in data") << F::Answer << 200
                                         << QByteArray("{\"statusCode\":7,\"data\":{\"message\":\"Сумма\"}}")
                                         << K::Error << "Сумма (7)";
        QTest::newRow("bare refusal") << F::Answer << 200 << QByteArray("{\"statusCode\":9}") << K::Error
                                      << "Error (9)";
        QTest::newRow("no process") << F::Answer << 200 << QByteArray("{\"statusCode\":0,\"data\":{}}") << K::Error
                                    << "Bad response";
        QTest::newRow("data of another type")
            << F::Answer << 200 << QByteArray("{\"statusCode\":0,\"data\":[1]}") << K::Error << "Bad response";
        // The request reached the terminal and what came back cannot be read: it may be charging.
        QTest::newRow("not JSON") << F::Answer << 200 << QByteArray("<html>oops</html>") << K::Unknown << "unknown";
        // A process id is present, but a status code that is an object makes the whole answer
        // unreadable. The id must not be used, so the outcome is open and carries none.
        QTest::newRow("code of another type")
            << F::Answer << 200 << QByteArray("{\"statusCode\":{},\"data\":{\"processId\":\"p1\"}}") << K::Unknown
            << "unknown";
        QTest::newRow("cut") << F::Cut << 200 << QByteArray() << K::Unknown << "unknown";
        QTest::newRow("too big") << F::Huge << 200 << QByteArray() << K::Unknown << "unknown";
        // Dropped once the request had gone out: the terminal may have started the payment.
        QTest::newRow("dropped unanswered") << F::Drop << 0 << QByteArray() << K::Unknown << "unknown";
    }
    void startAnswers()
    {
        QFETCH(TerminalSimulator::Fault::Kind, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(TerminalError::Kind, kind);
        QFETCH(QString, message);
        m_sim->setFault("/v2/payment", { fault, status, body });
        auto out = start(terminalPay(m_link, terminal(), 1000, call()));
        finish(out);
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, kind);
        QCOMPARE(out->error->message, message);
        QCOMPARE(out->error->processId, QString());
        // A single request in the log means that the start was not repeated and no polling
        // followed; a repeated start could charge twice.
        QCOMPARE(m_sim->requests.size(), 1);
        QVERIFY(m_started.isEmpty());
    }

    // The start reached the terminal and no answer came: the customer may be paying at that moment,
    // whether the deadline ends the wait or the cashier does.
    void startReceivedButUnansweredIsOpen_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::addColumn<bool>("stop");
        QTest::newRow("payment, deadline") << false << false;
        QTest::newRow("payment, stopped") << false << true;
        QTest::newRow("refund, deadline") << true << false;
        QTest::newRow("refund, stopped") << true << true;
    }
    void startReceivedButUnansweredIsOpen()
    {
        QFETCH(bool, refund);
        QFETCH(bool, stop);
        // Silent takes the request and keeps it without answering. held() then stays above zero,
        // which counts as settled, so finish() can move the clock up to the deadline.
        TerminalSimulator::Fault silent;
        silent.kind = TerminalSimulator::Fault::Silent;
        m_sim->setFault(refund ? "/v2/refund" : "/v2/payment", silent);
        TerminalResult payment;
        payment.provider = kKaspi;
        payment.method = QStringLiteral("card");
        payment.txId = QStringLiteral("612345");
        TerminalCall watched = call();
        auto out = refund ? start(terminalRefund(m_link, terminal(), 900, payment, watched))
                          : start(terminalPay(m_link, terminal(), 900, watched));
        // The cancel must come after the simulator has the request. Fired earlier, it could stop
        // the payment before it was sent, which is a different case from the one tested.
        QVERIFY(waitUntil([&] { return m_sim->held() > 0; }));
        if (stop)
            watched.cancel->fire();
        // In the stopped rows the cancel ends the operation; in the others the clock runs on until
        // the deadline does.
        finish(out);
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(out->error->processId, QString());
        QCOMPARE(m_sim->requests.size(), 1);
    }

    // Only a terminal the request never reached has certainly not charged the customer.
    void switchedOffAtTheStartIsNotCharged()
    {
        // Nothing listens at the port before the payment begins, so the request cannot have
        // arrived, and Offline tells the till that no money moved.
        m_sim->switchOff();
        auto out = start(terminalPay(m_link, terminal(), 1000, call()));
        finish(out);
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Offline);
        QVERIFY(m_started.isEmpty());
    }

    // The process asks for three actualize calls. The first goes out at the same clock time as the
    // first status, the others at least ten seconds apart, so the third comes at 20 seconds or
    // later. One status a second from 0 to 20 gives the 21 polls expected as a minimum: the gap
    // holds back actualize, not polling.
    void actualizeAtOnceThenNoSoonerThanTenSeconds()
    {
        m_sim->script.actualizeNeeded = 3;
        auto out = start(terminalPay(m_link, terminal(), 1000, call()));
        finish(out);
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        QList<qint64> actualized;
        qint64 firstStatus = 0;
        for (const auto &request : m_sim->requests) {
            if (request.path == "/v2/actualize")
                actualized.append(request.atMs);
            // Zero stands for "none seen yet", so only the first status is recorded.
            if (request.path == "/v2/status" && !firstStatus)
                firstStatus = request.atMs;
        }
        QCOMPARE(actualized.size(), 3);
        // Equal to the millisecond, since the clock stands still while requests are exchanged
        // between two steps.
        QCOMPARE(actualized[0], firstStatus);
        QVERIFY(actualized[1] - actualized[0] >= 10'000);
        QVERIFY(actualized[2] - actualized[1] >= 10'000);
        QVERIFY(m_sim->count("/v2/status") >= 21);
    }

    void contactLostTwentySecondsDoesNotEndPolling()
    {
        // Contact is lost at about 10 seconds and returns at about 30, so a process of 40 seconds
        // is still running when polling resumes.
        m_sim->script.processMs = 40'000;
        auto out = start(terminalPay(m_link, terminal(), 2500, call()));
        drive(m_clock, *m_sim, *out, 1000, 10'000);
        m_sim->switchOff();
        drive(m_clock, *m_sim, *out, 1000, 20'000);
        QVERIFY(!out->done);
        // The running payment keeps the record it was given, port included, so the simulator has
        // to come back where it was.
        QVERIFY(m_sim->listen());
        finish(out);
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        QCOMPARE(m_sim->count("/v2/payment"), 1);
    }

    // The faults are used up in the order they were set, one per status request: three unreadable
    // answers and then a good one make four. The process is known by then, so a bad status is a
    // reason to ask again, not to give up.
    void unreadableStatusKeepsPolling()
    {
        m_sim->setFault("/v2/status", { TerminalSimulator::Fault::Answer, 200, "<html>busy</html>" });
        m_sim->setFault("/v2/status", { TerminalSimulator::Fault::Cut, 200, {} });
        m_sim->setFault("/v2/status", { TerminalSimulator::Fault::Huge, 200, {} });
        auto out = start(terminalPay(m_link, terminal(), 1000, call()));
        finish(out);
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        QCOMPARE(m_sim->count("/v2/status"), 4);
    }

    // At the start a 401 is a plain Error; once a process runs, the same answer says nothing about
    // the money. The outcome is Unknown and keeps "p1" for a later recheck.
    void refusedStatusLeavesTheOutcomeOpen()
    {
        m_sim->setFault("/v2/status", { TerminalSimulator::Fault::Unauthorized, 401, {} });
        auto out = start(terminalPay(m_link, terminal(), 1000, call()));
        finish(out);
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(out->error->processId, QStringLiteral("p1"));

        // Set only after the payment has ended, so the recheck is what meets this answer. A
        // refused status request is not a declined payment, and the process stays open.
        m_sim->setFault("/v2/status", { TerminalSimulator::Fault::Answer, 200, R"({"statusCode":3})" });
        auto recheck = start(terminalRecheck(m_link, terminal(), "p1", "Касса 1"));
        QVERIFY(waitUntil([&] { return recheck->done; }));
        QCOMPARE(recheck->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(recheck->error->processId, QStringLiteral("p1"));
    }

    void openOutcomeUntilRecheckFindsIt()
    {
        m_sim->script.outcome = KaspiSimulator::Script::Running;
        auto out = start(terminalPay(m_link, terminal(), 3000, call()));
        // Uses drive() directly because the time moved is the result under test: the wait must end
        // between 330 and 332 seconds, well short of the 400 allowed.
        const qint64 waited = drive(m_clock, *m_sim, *out, 1000, 400'000);
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(out->error->processId, QStringLiteral("p1"));
        QVERIFY2(waited >= 330'000 && waited <= 332'000, qPrintable(QString::number(waited)));

        // Out of reach: still open, same process.
        m_sim->switchOff();
        // The clock is not moved during the rechecks; each must come back on events alone, after
        // asking about the process instead of polling it to the end.
        auto offline = start(terminalRecheck(m_link, terminal(), "p1", "Касса 1"));
        QTRY_VERIFY(offline->done);
        QCOMPARE(offline->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(offline->error->processId, QStringLiteral("p1"));

        // Still running: still open.
        QVERIFY(m_sim->listen());
        auto running = start(terminalRecheck(m_link, terminal(), "p1", "Касса 1"));
        QTRY_VERIFY(running->done);
        QCOMPARE(running->error->kind, TerminalError::Kind::Unknown);

        // The customer paid late: the recheck finds it.
        m_sim->processes[0].script.outcome = KaspiSimulator::Script::Success;
        auto late = start(terminalRecheck(m_link, terminal(), "p1", "Касса 1"));
        QTRY_VERIFY(late->done);
        QVERIFY(late->value);
        QCOMPARE(late->value->method, QStringLiteral("card"));
        QVERIFY(!late->value->txId.isEmpty());
        // Three rechecks later there is still one payment request: a recheck only asks and never
        // starts a new payment.
        QCOMPARE(m_sim->count("/v2/payment"), 1);
    }

    void stopWaitLeavesTheProcessOpen()
    {
        m_sim->script.processMs = 60'000;
        TerminalCall watched = call();
        auto out = start(terminalPay(m_link, terminal(), 1200, watched));
        // Three seconds of polling make sure the process id is known before the stop; without it
        // the outcome would be open but carry no id.
        drive(m_clock, *m_sim, *out, 1000, 3000);
        const int statuses = m_sim->count("/v2/status");
        watched.cancel->fire();
        QTRY_VERIFY(out->done);
        QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(out->error->processId, QStringLiteral("p1"));
        QCOMPARE(m_started, QStringList { "p1" });
        // A poll timer left behind would fire within these five seconds, and the short real wait
        // lets its request reach the simulator. The unchanged count shows that polling has ended.
        m_clock.advance(5000);
        QTest::qWait(20);
        QCOMPARE(m_sim->count("/v2/status"), statuses);
    }

    void refundSendsTheRefundedPayment()
    {
        m_sim->script.qr = true;
        TerminalResult payment;
        payment.provider = kKaspi;
        payment.method = QStringLiteral("qr");
        // The space and the slash check that the id is escaped in the query and arrives unchanged
        // after decoding.
        payment.txId = QStringLiteral("Q 12/3");
        payment.cardMask = QStringLiteral("****");
        auto out = start(terminalRefund(m_link, terminal(), 900, payment, call()));
        finish(out);
        QVERIFY(out->value);
        QCOMPARE(m_sim->requests[0].path, QStringLiteral("/v2/refund"));
        QCOMPARE(m_sim->requests[0].query.queryItemValue("method"), QStringLiteral("qr"));
        QCOMPARE(m_sim->requests[0].query.queryItemValue("amount"), QStringLiteral("900"));
        QCOMPARE(m_sim->requests[0].query.queryItemValue("transactionId", QUrl::FullyDecoded), payment.txId);
        QCOMPARE(out->value->method, QStringLiteral("qr"));
        // The mask of the refunded payment is not carried over; a QR refund has none of its own.
        QCOMPARE(out->value->cardMask, QString());
        QVERIFY(out->value->txId.startsWith('Q'));
    }

    // The limit is one hour before expiry: with 59 minutes left the token is replaced, with 61 it
    // is kept. Without a refresh token the old one is used as long as it lasts. The characters + /
    // = & have a meaning in a query and would damage a token put there unescaped.
    void tokenRefreshedWithinAnHour_data()
    {
        QTest::addColumn<int>("minutesLeft");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("59 minutes left") << 59 << "refresh+0/=&" << true;
        QTest::newRow("61 minutes left") << 61 << "refresh+0/=&" << false;
        QTest::newRow("no refresh token") << 59 << "" << false;
    }
    void tokenRefreshedWithinAnHour()
    {
        QFETCH(int, minutesLeft);
        QFETCH(QString, refreshToken);
        QFETCH(bool, refreshed);
        TerminalRecord record = terminal();
        if (!protect(record, minutesLeft * 60'000LL, refreshToken))
            QSKIP(qPrintable("no test certificates: " + certificates().error));
        auto out = start(terminalPay(m_link, record, 1000, call()));
        finish(out);
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        QCOMPARE(m_sim->count("/v2/revoke"), refreshed ? 1 : 0);
        // The last request must carry whichever token the simulator holds now. After a refresh
        // that is the new one, so the payment already in progress has to switch to it, not just
        // the next.
        const QByteArray sent = m_sim->requests.last().headers.value("accesstoken");
        QCOMPARE(sent, m_sim->accessToken.toUtf8());
        QCOMPARE(sent == "access-0", !refreshed);
        const TerminalRecord stored = loadTerminals(*m_store).value(0);
        QCOMPARE(stored.token, m_sim->accessToken);
        if (refreshed) {
            QCOMPARE(stored.refreshToken, m_sim->refreshToken);
            QCOMPARE(stored.tokenExp, localIso(m_sim->tokenExpiresMs));
            // The refresh comes first and goes out without the access token it is about to
            // replace.
            QVERIFY(!m_sim->requests[0].headers.contains("accesstoken"));
        }
    }

    // With 30 minutes left a refresh is tried first, and it fails because nothing listens. That
    // failure must not surface as Offline or Error: the process asked about is still undecided, so
    // its id comes back with Unknown.
    void recheckOutOfReachWhileRefreshIsDue()
    {
        TerminalRecord record = terminal();
        if (!protect(record, 30 * 60'000LL, QStringLiteral("refresh-0")))
            QSKIP(qPrintable("no test certificates: " + certificates().error));
        m_sim->switchOff();
        auto out = start(terminalRecheck(m_link, record, "p7", "Касса 1"));
        QTRY_VERIFY(out->done);
        QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(out->error->processId, QStringLiteral("p7"));
    }

    // Linked, the terminal is known by its key: a certificate of another key, even one whose chain
    // holds, cannot pose as it and never sees a payment.
    void linkedTerminalIsKnownByItsKey_data()
    {
        QTest::addColumn<bool>("impostor");
        QTest::newRow("the linked terminal") << false;
        QTest::newRow("another trusted certificate") << true;
    }
    void linkedTerminalIsKnownByItsKey()
    {
        QFETCH(bool, impostor);
        TestCertificates &certs = certificates();
        if (certs.leaf.isNull())
            QSKIP(qPrintable("no test certificates: " + certs.error));
        m_sim->setTls(certs.leaf, certs.leafKey);
        m_link.extraCaCertificates = { certs.ca };
        // Registration is what records the pin. A record straight from terminal() has none, so the
        // payment below must use the linked one.
        auto linking = start(kaspiRegister(m_link, terminal(), "Касса 1"));
        QTRY_VERIFY_WITH_TIMEOUT(linking->done, 10000);
        QVERIFY2(linking->value, qPrintable(linking->error ? linking->error->message : QString()));
        const TerminalRecord linked = *linking->value;
        QCOMPARE(linked.keyPin, terminalKeyPin(certs.leaf));
        m_sim->secure = true;
        if (impostor)
            m_sim->setTls(certs.other, certs.otherKey);
        // A connection kept open from the registration could be reused without a new handshake,
        // and the changed certificate would then never be seen.
        m_network.clearConnectionCache();
        auto out = start(terminalPay(m_link, linked, 1000, call()));
        finish(out);
        if (impostor) {
            QVERIFY(out->error);
            QCOMPARE(out->error->kind, TerminalError::Kind::Error);
            QCOMPARE(out->error->message, QStringLiteral("kaspiKeyChanged"));
            // The refusal has to come before the request is sent: the impostor's log shows no
            // payment at all.
            QCOMPARE(m_sim->count("/v2/payment"), 0);
        } else {
            QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
            QVERIFY(m_sim->count("/v2/status") >= 1);
        }
    }

    // The terminal replaced its tokens and the store refused them: nothing was sent, so the payment
    // is refused (not open), and the next try uses the new tokens rather than the revoked ones.
    void refreshedTokensTheStoreRefusedAreKept()
    {
        TerminalRecord record = terminal();
        if (!protect(record, 30 * 60'000LL, QStringLiteral("refresh-0")))
            QSKIP(qPrintable("no test certificates: " + certificates().error));
        // Declared outside the block so that the outcome can be checked after the store accepts
        // writes again.
        std::shared_ptr<Outcome<TerminalResult>> out;
        {
            // Writes are refused as long as this object lives; the block ends that before the
            // second payment, which has to save the tokens.
            test::ReadOnlyStore refusing;
            out = start(terminalPay(m_link, record, 1000, call()));
            finish(out);
        }
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Error);
        QCOMPARE(out->error->message, QStringLiteral("kaspiTokensUnsaved"));
        QCOMPARE(m_sim->count("/v2/payment"), 0);
        QCOMPARE(m_sim->count("/v2/revoke"), 1);
        const QString issued = m_sim->accessToken;
        QVERIFY(issued != QLatin1String("access-0"));

        // The caller still holds the record it read before the refresh.
        auto again = start(terminalPay(m_link, record, 1000, call()));
        finish(again);
        QVERIFY2(again->value, qPrintable(again->error ? again->error->message : QString()));
        QCOMPARE(m_sim->count("/v2/revoke"), 1);
        QCOMPARE(m_sim->requests.last().headers.value("accesstoken"), issued.toUtf8());
        // The second payment also makes up for the failed save: the store now holds the token
        // issued the first time.
        QCOMPARE(loadTerminals(*m_store).value(0).token, issued);
    }

    // A readable expiry is stored in the form with "T", whichever separator was sent. Text that
    // cannot be read, or none, does not fail the registration; the expiry is then assumed.
    void registrationReadsTheExpiry_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored"); // empty: 23 hours from now
        QTest::newRow("space between date and time") << "2026-12-20 08:30:00"
                                                     << "2026-12-20T08:30:00";
        QTest::newRow("ISO 8601") << "2026-12-20T08:30:00"
                                  << "2026-12-20T08:30:00";
        QTest::newRow("unreadable") << "скоро"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void registrationReadsTheExpiry()
    {
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        TestCertificates &certs = certificates();
        if (certs.leaf.isNull())
            QSKIP(qPrintable("no test certificates: " + certs.error));
        m_sim->setTls(certs.leaf, certs.leafKey);
        m_link.extraCaCertificates = { certs.ca };
        m_sim->expirationText = sent;
        auto out = start(kaspiRegister(m_link, terminal(), "Касса 1"));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        QVERIFY(out->value->secure);
        QCOMPARE(out->value->token, m_sim->accessToken);
        QCOMPARE(out->value->refreshToken, m_sim->refreshToken);
        // The clock does not move during registration, so the assumed expiry is exact: 23 ×
        // 3'600'000 = 82'800'000 ms from now.
        QCOMPARE(out->value->tokenExp, stored.isEmpty() ? localIso(m_clock.nowMs() + 23 * 3'600'000LL) : stored);
        // The till's name has Cyrillic letters and a space, so this also checks that it is escaped
        // on the way out.
        QCOMPARE(m_sim->requests[0].query.queryItemValue("name", QUrl::FullyDecoded), QStringLiteral("Касса 1"));
    }
};

// A core application is enough: the tests need an event loop for sockets and coroutines, but no
// windows.
QTEST_GUILESS_MAIN(TestKaspi)
#include "tst_kaspi.moc"
