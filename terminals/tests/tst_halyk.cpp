// The Halyk protocol against the simulator on 127.0.0.1: result mapping, busy and refusals, the
// terminal's plain-text refusal, and every lost or unreadable answer to a purchase or refund as an
// open outcome, the 300-second deadline on the till's clock included.
#include "terminals/halyk.h"
#include "terminals/tests/terminaltestkit.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace kassa;

// Runs purchases, refunds and connection tests of the Halyk client against a live simulator and
// checks the value or TerminalError each one ends with. A test scripts the simulator or sets a
// fault first, then starts the operation, lets events through until the outcome is done, and only
// then reads it. init() replaces the simulator before each test function and data row, while the
// clock, the network manager and the link last as long as the test object. The clock stands still
// unless a test advances it, so operations that need no waiting finish on events alone.
Q_DECLARE_METATYPE(TerminalSimulator::Fault::Kind)
Q_DECLARE_METATYPE(TerminalError::Kind)

class TestHalyk : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    QNetworkAccessManager m_network;
    // Built from the network manager and the clock, so it must stay declared after both: members
    // are initialised in declaration order.
    TerminalLink m_link { m_network, m_clock, nullptr, {}, {} };
    std::unique_ptr<HalykSimulator> m_sim;

    // The port is read on each call because init() makes a new simulator; a record kept from an
    // earlier row could point at a port nobody listens on.
    TerminalRecord terminal() const
    {
        TerminalRecord record;
        record.id = QStringLiteral("h1");
        record.provider = kHalyk;
        record.name = QStringLiteral("Halyk 1");
        record.host = QStringLiteral("127.0.0.1");
        record.port = m_sim->port();
        return record;
    }

    // The parse result is dereferenced unchecked, so a test calls this only after count() has
    // shown that the request arrived.
    QJsonObject sentData(int index) const
    {
        return parseJson(m_sim->requests.value(index).body)->object().value("data").toObject();
    }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so scripts, faults and the request log of one
    // row never reach the next.
    void init()
    {
        m_sim = std::make_unique<HalykSimulator>(m_clock);
        QVERIFY(m_sim->listen());
    }

    void purchaseMapsTheAnswer_data()
    {
        QTest::addColumn<bool>("qr");
        QTest::newRow("card") << false;
        QTest::newRow("qr (channel 7)") << true;
    }
    void purchaseMapsTheAnswer()
    {
        QFETCH(bool, qr);
        m_sim->script.qr = qr;
        auto out = start(terminalPay(m_link, terminal(), 1500, {}));
        QVERIFY(waitUntil([&] { return out->done; }));
        QVERIFY2(out->value, qPrintable(out->error ? out->error->message : QString()));
        QCOMPARE(m_sim->count("purchase"), 1);
        // QJsonValue compares type as well as content: 1500 has to go out as the string "1500",
        // and a JSON number would fail here.
        QCOMPARE(sentData(0).value("amount"), QJsonValue("1500"));
        const TerminalResult result = *out->value;
        QCOMPARE(result.provider, kHalyk);
        QCOMPARE(result.terminalName, QStringLiteral("Halyk 1"));
        QCOMPARE(result.terminalId, m_sim->terminalId);
        QCOMPARE(result.method, qr ? QStringLiteral("qr") : QStringLiteral("card"));
        QCOMPARE(result.txId, QStringLiteral("500000000001"));
        QCOMPARE(result.cardMask, qr ? QString() : QStringLiteral("5169 49** **** 7781"));
        // The line break pins the end of the number, so a longer RRN that merely starts with these
        // digits would not pass.
        QVERIFY(result.slip.contains("RRN: 500000000001\n"));
    }

    // Expected messages follow the code: a refusal with text gives "text (code)", one without
    // gives "Error (code)", and busy keeps the bare text, empty if none came.
    void purchaseAnswers_data()
    {
        QTest::addColumn<TerminalSimulator::Fault::Kind>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TerminalError::Kind>("kind");
        QTest::addColumn<QString>("message");
        using F = TerminalSimulator::Fault;
        using K = TerminalError::Kind;
        QTest::newRow("busy") << F::Answer << QByteArray(R"({"data":{"result":"1008","msg":"Занят"}})") << K::Busy
                              << "Занят";
        // The result code may arrive as a string or as a number; 1008 means busy in both forms.
        QTest::newRow("busy as a number") << F::Answer << QByteArray(R"({"data":{"result":1008}})") << K::Busy << "";
        QTest::newRow("refusal") << F::Answer << QByteArray(R"({"data":{"result":"1005","msg":"Отказ банка"}})")
                                 << K::Error << "Отказ банка (1005)";
        QTest::newRow("bare refusal") << F::Answer << QByteArray(R"({"data":{"result":12}})") << K::Error
                                      << "Error (12)";
        // The prefix is matched in any letter case and the spaces after the colon are dropped,
        // leaving "amount missing" as the message.
        QTest::newRow("terminal's plain refusal")
            << F::Answer << QByteArray("bad request:   amount missing") << K::Error << "amount missing";
        QTest::newRow("plain refusal without reason")
            << F::Answer << QByteArray("BAD REQUEST:") << K::Error << "Bad response";
        // The purchase reached the terminal; what came back says nothing about the money.
        QTest::newRow("empty body") << F::Answer << QByteArray() << K::Unknown << "unknown";
        QTest::newRow("not JSON") << F::Answer << QByteArray("<html>502</html>") << K::Unknown << "unknown";
        // A result outside "data" does not count, so this "0" is not taken for an approval.
        QTest::newRow("no data") << F::Answer << QByteArray(R"({"result":"0"})") << K::Unknown << "unknown";
        QTest::newRow("data of another type") << F::Answer << QByteArray(R"({"data":"0"})") << K::Unknown << "unknown";
        QTest::newRow("no result") << F::Answer << QByteArray(R"({"data":{"tagRRN":"1"}})") << K::Unknown << "unknown";
        QTest::newRow("cut") << F::Cut << QByteArray() << K::Unknown << "unknown";
        QTest::newRow("too big") << F::Huge << QByteArray() << K::Unknown << "unknown";
        QTest::newRow("dropped") << F::Drop << QByteArray() << K::Unknown << "unknown";
    }
    // One purchase request is expected in every row: sending it again after an unclear answer
    // could charge the customer twice. The process id stays empty, for a refusal as well as for an
    // open outcome.
    void purchaseAnswers()
    {
        QFETCH(TerminalSimulator::Fault::Kind, fault);
        QFETCH(QByteArray, body);
        QFETCH(TerminalError::Kind, kind);
        QFETCH(QString, message);
        m_sim->setFault("purchase", { fault, 200, body });
        auto out = start(terminalPay(m_link, terminal(), 800, {}));
        QVERIFY(waitUntil([&] { return out->done; }));
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, kind);
        QCOMPARE(out->error->message, message);
        QCOMPARE(out->error->processId, QString());
        QCOMPARE(m_sim->count("purchase"), 1);
    }

    // The echo moves no money, so bodies that leave a purchase open are plain errors here. Text
    // that is not JSON becomes the message itself, without the refusal prefix if it has one.
    void connectionTestAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty body") << QByteArray() << "Bad response";
        QTest::newRow("terminal's plain refusal") << QByteArray("BAD REQUEST: no task") << "no task";
        QTest::newRow("some other page") << QByteArray("Service Unavailable") << "Service Unavailable";
        QTest::newRow("no result") << QByteArray(R"({"data":{}})") << "Bad response";
    }
    void connectionTestAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_sim->setFault("echo", { TerminalSimulator::Fault::Answer, 200, body });
        auto out = start(testTerminal(m_link, terminal(), makeCancel()));
        QVERIFY(waitUntil([&] { return out->done; }));
        QVERIFY(out->error);
        QCOMPARE(out->error->kind, TerminalError::Kind::Error);
        QCOMPARE(out->error->message, message);
    }

    // The queued script serves the first purchase only; the second falls back to the default
    // script and succeeds. Two requests in the log show that the retry is the caller's, not
    // something the client does by itself after a busy answer.
    void busyThenRetry()
    {
        HalykSimulator::Script busy;
        busy.result = QStringLiteral("1008");
        m_sim->queued.append(busy);
        auto first = start(terminalPay(m_link, terminal(), 500, {}));
        QVERIFY(waitUntil([&] { return first->done; }));
        QCOMPARE(first->error->kind, TerminalError::Kind::Busy);
        QCOMPARE(terminalErrorText(*first->error, "ru"),
            QStringLiteral("Терминал занят: завершите операцию на терминале (нажмите OK) и повторите"));
        auto retry = start(terminalPay(m_link, terminal(), 500, {}));
        QVERIFY(waitUntil([&] { return retry->done; }));
        QVERIFY(retry->value);
        QCOMPARE(m_sim->count("purchase"), 2);
    }

    // With nothing listening, only the connection test reports Offline. A purchase or refund ends
    // as Unknown even then, so the till treats the money as undecided. The three operations run
    // side by side, each with its own outcome.
    void switchedOffIsOpenForMoneyOfflineForTheTest()
    {
        m_sim->switchOff();
        auto test = start(testTerminal(m_link, terminal(), makeCancel()));
        auto pay = start(terminalPay(m_link, terminal(), 500, {}));
        TerminalResult payment;
        payment.provider = kHalyk;
        payment.txId = QStringLiteral("500000000001");
        auto refund = start(terminalRefund(m_link, terminal(), 500, payment, {}));
        QVERIFY(waitUntil([&] { return test->done && pay->done && refund->done; }));
        QCOMPARE(test->error->kind, TerminalError::Kind::Offline);
        QCOMPARE(pay->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(pay->error->processId, QString());
        QCOMPARE(refund->error->kind, TerminalError::Kind::Unknown);
    }

    // The rows lie one second on either side of the 300-second deadline: 299'000 ms is still
    // accepted, 301'000 ms is not.
    void answerPastTheDeadlineIsTooLate_data()
    {
        QTest::addColumn<qint64>("customerMs");
        QTest::addColumn<bool>("paid");
        QTest::newRow("299 s") << 299'000LL << true;
        QTest::newRow("301 s") << 301'000LL << false;
    }
    void answerPastTheDeadlineIsTooLate()
    {
        QFETCH(qint64, customerMs);
        QFETCH(bool, paid);
        m_sim->script.operationMs = customerMs;
        auto out = start(terminalPay(m_link, terminal(), 500, {}));
        // The clock may move only once the simulator holds the request; moved earlier, the jump
        // would be over before the customer's time began to count.
        QVERIFY(waitUntil([&] { return m_sim->held() == 1; }));
        // In the 301-second row this single move passes both the deadline at 300'000 ms and the
        // answer at 301'000 ms, and the deadline has to win.
        m_clock.advance(customerMs);
        QVERIFY(waitUntil([&] { return out->done; }));
        QCOMPARE(bool(out->value), paid);
        if (!paid)
            QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
    }

    // The clock never moves here, so neither the simulated 60 seconds nor the deadline can end the
    // wait; only the cancel can. It fires after the request is held, when the terminal already has
    // the purchase, hence Unknown.
    void stopWaitIsOpenWithoutProcess()
    {
        m_sim->script.operationMs = 60'000;
        TerminalCall call;
        auto out = start(terminalPay(m_link, terminal(), 500, call));
        QVERIFY(waitUntil([&] { return m_sim->held() == 1; }));
        call.cancel->fire();
        QVERIFY(waitUntil([&] { return out->done; }));
        QCOMPARE(out->error->kind, TerminalError::Kind::Unknown);
        QCOMPARE(out->error->processId, QString());
    }

    void refundSendsTheRrn()
    {
        // With no terminal id in the answer, the refund result has to take "HLK-OLD" from the
        // payment being refunded.
        m_sim->terminalId.clear();
        TerminalResult payment;
        payment.provider = kHalyk;
        payment.method = QStringLiteral("card");
        payment.txId = QStringLiteral("512345678901");
        payment.terminalId = QStringLiteral("HLK-OLD");
        payment.cardMask = QStringLiteral("5169 **** 7781");
        auto out = start(terminalRefund(m_link, terminal(), 1200, payment, {}));
        QVERIFY(waitUntil([&] { return out->done; }));
        QVERIFY(out->value);
        QCOMPARE(m_sim->count("refund"), 1);
        QCOMPARE(sentData(0).value("amount"), QJsonValue("1200"));
        QCOMPARE(sentData(0).value("tagRRN"), QJsonValue("512345678901"));
        QCOMPARE(out->value->terminalId, QStringLiteral("HLK-OLD"));
        QCOMPARE(out->value->method, QStringLiteral("card"));
        // The refund carries its own RRN from the answer, not the payment's 512345678901, and the
        // payment's card mask is not copied over.
        QCOMPARE(out->value->txId, QStringLiteral("500000000001"));
        QCOMPARE(out->value->cardMask, QString());
        QVERIFY(out->value->slip.contains(QStringLiteral("ВОЗВРАТ")));
    }
};

QTEST_GUILESS_MAIN(TestHalyk)
#include "tst_halyk.moc"
