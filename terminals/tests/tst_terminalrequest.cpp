// The request primitive against a real simulator on 127.0.0.1: whole answers only, the deadline and
// cancel on the till's clock, the answer size cap, and TLS with a checked chain but no host name.
#include "terminals/tests/terminaltestkit.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace kassa;

// The data table below keeps the fault kind in a QVariant, so the enum has to be known to the
// meta-type system before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(TerminalSimulator::Fault::Kind)

class TestTerminalRequest : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    QNetworkAccessManager m_network;
    // Built from m_network and m_clock, so it must stay declared after both: members are
    // initialised in declaration order. One link serves all the tests, which is why init() clears
    // the certificates a TLS row may have added.
    TerminalLink m_link { m_network, m_clock, nullptr, {}, {} };
    std::unique_ptr<KaspiSimulator> m_sim;

    // Reads the port of the current simulator, so call it only after init() has made m_sim listen.
    // The 5000 ms are counted on m_clock, which moves only when a test advances it.
    TerminalRequest deviceInfo(const QString &scheme = QStringLiteral("http"))
    {
        TerminalRequest request;
        request.url = QUrl(QStringLiteral("%1://127.0.0.1:%2/v2/deviceinfo").arg(scheme).arg(m_sim->port()));
        request.timeoutMs = 5000;
        return request;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before each test function and each data row, so every row starts
        // with no fault set and an empty request list. The exact request counts checked below rely
        // on that.
        m_sim = std::make_unique<KaspiSimulator>(m_clock);
        QVERIFY(m_sim->listen());
        m_link.extraCaCertificates.clear();
    }

    void onlyAWholeAnswerCounts_data()
    {
        // A status of 0 stands for "no whole answer", where an error is expected instead of a
        // value. The begun column is separate because an answer can start and still fail: the cut
        // and oversized rows expect status 0 with begun true, while the dropped row expects false.
        QTest::addColumn<bool>("faulty");
        QTest::addColumn<TerminalSimulator::Fault::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("begun");
        using F = TerminalSimulator::Fault;
        QTest::newRow("whole answer") << false << F::Answer << 200 << true;
        // A 401 comes back as a value with its status, not as an error; Offline is kept for
        // requests that got no whole answer.
        QTest::newRow("refusal is an answer") << true << F::Unauthorized << 401 << true;
        QTest::newRow("dropped before any answer") << true << F::Drop << 0 << false;
        QTest::newRow("cut after the head") << true << F::Cut << 0 << true;
        QTest::newRow("bigger than the cap") << true << F::Huge << 0 << true;
    }
    void onlyAWholeAnswerCounts()
    {
        QFETCH(bool, faulty);
        QFETCH(TerminalSimulator::Fault::Kind, kind);
        QFETCH(int, status);
        QFETCH(bool, begun);
        if (faulty)
            m_sim->setFault(QStringLiteral("/v2/deviceinfo"), { kind, 200, {} });
        bool answerBegun = false;
        TerminalRequest request = deviceInfo();
        // The request writes through this pointer while it runs, so the flag must outlive it. It
        // is read only once the request is done.
        request.answerBegun = &answerBegun;
        auto out = start(terminalRequest(m_link, request));
        QTRY_VERIFY(out->done);
        QCOMPARE(answerBegun, begun);
        // Never sent twice: for a terminal a second request may be a second payment.
        QCOMPARE(m_sim->requests.size(), 1);
        if (status == 0) {
            QVERIFY(out->error);
            QCOMPARE(out->error->kind, TerminalError::Kind::Offline);
            QCOMPARE(out->error->message, QStringLiteral("offline"));
            return;
        }
        QVERIFY(out->value);
        QCOMPARE(out->value->status, status);
        if (status == 200)
            QCOMPARE(parseJson(out->value->body)->object().value("data").toObject().value("terminalId").toString(),
                m_sim->terminalId);
    }

    void deadlineRunsOnTheTillsClock()
    {
        m_sim->setFault(QStringLiteral("/v2/deviceinfo"), { TerminalSimulator::Fault::Silent, 200, {} });
        auto out = start(terminalRequest(m_link, deviceInfo()));
        // The clock may move only once the simulator holds the request; otherwise the test would
        // not show a deadline hitting a request that is waiting for its answer.
        QTRY_COMPARE(m_sim->held(), 1);
        m_clock.advance(4999);
        // Real time for the event loop to deliver a deadline that fired too early. At 4999 of 5000
        // ms the request must still be open, and the single millisecond that follows ends it.
        QTest::qWait(20);
        QVERIFY(!out->done);
        m_clock.advance(1);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->error->kind, TerminalError::Kind::Offline);
        QCOMPARE(terminalRequestsInFlight(), 0);
    }

    void deadlineCoversAnAnswerStillArriving()
    {
        m_sim->setFault(QStringLiteral("/v2/deviceinfo"), { TerminalSimulator::Fault::Drip, 200, {} });
        bool answerBegun = false;
        TerminalRequest request = deviceInfo();
        request.answerBegun = &answerBegun;
        auto out = start(terminalRequest(m_link, request));
        QVERIFY(waitUntil([&] { return m_sim->dripped >= 5; })); // bytes keep coming
        QVERIFY(!out->done);
        m_clock.advance(5000);
        QVERIFY(waitUntil([&] { return out->done; }));
        QCOMPARE(out->error->kind, TerminalError::Kind::Offline);
        // The flag stays true although the result is Offline, so a caller can tell this from a
        // request that never got an answer.
        QVERIFY(answerBegun);
    }

    void cancelEndsTheRequestAtOnce()
    {
        m_sim->setFault(QStringLiteral("/v2/deviceinfo"), { TerminalSimulator::Fault::Silent, 200, {} });
        TerminalRequest request = deviceInfo();
        request.cancel = makeCancel();
        auto out = start(terminalRequest(m_link, request));
        QTRY_COMPARE(m_sim->held(), 1);
        request.cancel->fire();
        QTRY_VERIFY(out->done);
        QCOMPARE(out->error->kind, TerminalError::Kind::Offline);

        // Fired before: nothing leaves the till.
        auto again = start(terminalRequest(m_link, request));
        // The request still carries the cancel fired above, so it ends as Offline without being
        // sent. The count of 1 below is the first request, the one the simulator held.
        QTRY_VERIFY(again->done);
        QCOMPARE(again->error->kind, TerminalError::Kind::Offline);
        QCOMPARE(m_sim->requests.size(), 1);
    }

    void bodyGoesAsJson()
    {
        HalykSimulator halyk(m_clock);
        QVERIFY(halyk.listen());
        TerminalRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(halyk.port()));
        request.method = "POST";
        request.body = QJsonObject { { "task", "echo" } };
        auto out = start(terminalRequest(m_link, request));
        QTRY_VERIFY(out->done);
        QVERIFY(out->value);
        QCOMPARE(halyk.requests.size(), 1);
        QCOMPARE(halyk.requests[0].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(parseJson(halyk.requests[0].body)->object().value("task").toString(), QStringLiteral("echo"));
        // Text that is not JSON gives an empty result, so callers must test it before reading the
        // object.
        QVERIFY(!parseJson("BAD REQUEST: no task"));
    }

    // The payment dialog tests every terminal when it opens and cancels the tests when it closes, often
    // in the same moment (a cash sale). Qt keeps six connections per terminal: a cancelled request
    // whose connection stayed taken would leave the terminal unreachable after six such sales.
    void cancelledRequestsLeaveTheTerminalReachable()
    {
        HalykSimulator halyk(m_clock);
        QVERIFY(halyk.listen());
        TerminalRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(halyk.port()));
        request.method = "POST";
        request.body = QJsonObject { { "task", "echo" } };
        request.timeoutMs = 5000;
        for (int sale = 0; sale < 10; ++sale) {
            // A new cancel for each round, since a fired one would stop the next request before it
            // was sent. Ten rounds exceed the six connections, so leaked ones would run out before
            // the final request.
            request.cancel = makeCancel();
            auto out = start(terminalRequest(m_link, request));
            request.cancel->fire();
            QTRY_VERIFY(out->done);
        }
        request.cancel = makeCancel();
        auto out = start(terminalRequest(m_link, request));
        QTRY_VERIFY(out->done);
        QVERIFY2(out->value, "the terminal was not reached after the cancelled requests");
        QCOMPARE(terminalRequestsInFlight(), 0);
    }

    void tlsChecksTheChainNotTheName_data()
    {
        QTest::addColumn<bool>("rogue");
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<bool>("answered");
        QTest::newRow("leaf of a trusted CA, name differs") << false << true << true;
        QTest::newRow("CA not trusted") << false << false << false;
        QTest::newRow("self-signed stranger") << true << true << false;
    }
    void tlsChecksTheChainNotTheName()
    {
        // Static, so the certificates are made once and shared by all rows; if that fails, each
        // row is skipped.
        static TestCertificates certs;
        static const bool made = certs.make();
        if (!made)
            QSKIP(qPrintable("openssl could not make test certificates: " + certs.error));
        QFETCH(bool, rogue);
        QFETCH(bool, trustCa);
        QFETCH(bool, answered);
        m_sim->setTls(rogue ? certs.rogue : certs.leaf, rogue ? certs.rogueKey : certs.leafKey);
        if (trustCa)
            m_link.extraCaCertificates = { certs.ca };
        auto out = start(terminalRequest(m_link, deviceInfo(QStringLiteral("https"))));
        // Nothing advances the manual clock here, so the request's own deadline cannot end it: a
        // refused row ends because of the TLS handshake. The 10 seconds are real time.
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QCOMPARE(bool(out->value), answered);
        // A refused certificate stops the exchange before any HTTP is sent, so the simulator must
        // have seen no request at all.
        QCOMPARE(m_sim->requests.size(), answered ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestTerminalRequest)
#include "tst_terminalrequest.moc"
