// The payment and refund views' models and the payment dialog's terminal choice, driven by terminals
// the test answers by hand, over a real store and journal.
#include "core/money/money.h"
#include "core/testsupport/readonlystore.h"
#include "terminals/terminalchoicemodel.h"
#include "terminals/terminalflows.h"
#include "terminals/tests/faketerminals.h"

#include <QSignalSpy>
#include <QTest>

using namespace kassa;
using namespace kassa::test;

namespace {

// The default sale of every context built here. Two flows that take the default therefore claim
// the same sale, which the blocked-purchase test needs; a test that wants an independent sale
// passes another identifier.
const QString kSale = QStringLiteral("sale-1");

// The uuid goes both into saleUuid and into the sale document, because the journal keeps the
// document and a late result is traced back to its sale through it. The total stays 3000 even
// where a flow is given another amount, so no test should read the charged sum from here.
TerminalAttempt saleContext(const QString &saleUuid = kSale)
{
    TerminalAttempt context;
    context.saleUuid = saleUuid;
    context.cashierName = QStringLiteral("Айгүл");
    context.sale = QJsonObject { { "uuid", saleUuid }, { "total", 3000 } };
    return context;
}

// The answer of a terminal that approved a card. The fixed terminalId "T-77" matters to the refund
// tests: they give a stored record the same bankId so that the payment is matched to it. The
// method is not set here, so tests that depend on it set it themselves.
TerminalResult cardResult(const QString &provider, const QString &name)
{
    TerminalResult result;
    result.provider = provider;
    result.terminalName = name;
    result.terminalId = QStringLiteral("T-77");
    result.txId = QStringLiteral("123456789012");
    result.cardMask = QStringLiteral("440043******1234");
    return result;
}

// Expected texts go through the same dictionary as the models, so rewording an entry does not
// break a test. Texts that come from a terminal itself are compared as literals instead.
QString ru(const QString &key, const TextParams &params = {})
{
    return Translator::t(QStringLiteral("ru"), key, params);
}

} // namespace

// Each test builds its own bench, so journal, stored terminals and recorded calls never leak
// between tests. The usual order is: start the flow, take the recorded call from the fake, answer
// or fail it, then wait with QTRY macros. State set by start() or a button is compared at once,
// while the outcome of an answered call needs the event loop to run first.
class TestTerminalFlows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The amount is refused inside start(), hence the plain comparisons without waiting. Both the
    // call list and the open attempts must be empty: a refused amount leaves nothing for the
    // cashier to resolve later.
    void fractionNeverReachesTheTerminal()
    {
        TerminalBench bench;
        TerminalPaymentFlow flow(bench.ops(), TerminalBench::terminal("k1", kKaspi, "Kaspi"), 1500.50, saleContext());
        flow.start();
        QCOMPARE(flow.state(), QString("fail"));
        QCOMPARE(flow.message(), ru("termFraction"));
        QVERIFY(bench.fake.calls.isEmpty());
        QVERIFY(bench.journal->openAttempts().isEmpty());
    }

    // An empty message in a row means that the text is not compared. The last column counts
    // attempts still open in the journal: a definite refusal closes the attempt (0), while an
    // outcome nobody knows keeps it open (1), since the money may have been taken.
    void paymentOutcome_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("processId"); // reported by the terminal once the process started
        QTest::addColumn<QString>("ending"); // "approve", "decline", "busy", "offline", "lost", "stop"
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("canRecheck");
        QTest::addColumn<int>("openAttempts");

        QTest::newRow("approved") << kKaspi << "p-1"
                                  << "approve"
                                  << ""
                                  << "" << false << 1;
        QTest::newRow("declined") << kHalyk << ""
                                  << "decline"
                                  << "fail"
                                  << "Недостаточно средств" << false << 0;
        QTest::newRow("busy") << kHalyk << ""
                              << "busy"
                              << "fail" << ru("termBusy") << false << 0;
        // No process identifier was reported before the connection failed, so the purchase did not
        // start. That makes it a plain failure with the attempt closed, not an unknown outcome.
        QTest::newRow("kaspi unreachable before the process") << kKaspi << ""
                                                              << "offline"
                                                              << "fail" << ru("termOffline") << false << 0;
        // The two stop-wait rows differ in what can follow. With process "p-1" known there is
        // something to ask about, so a recheck is offered; the Halyk row has no identifier, so its
        // outcome is just as open but canRecheck is false.
        QTest::newRow("kaspi stop-wait") << kKaspi << "p-1"
                                         << "stop"
                                         << "unknown"
                                         << "" << true << 1;
        QTest::newRow("halyk stop-wait") << kHalyk << ""
                                         << "stop"
                                         << "unknown"
                                         << "" << false << 1;
    }

    void paymentOutcome()
    {
        QFETCH(QString, provider);
        QFETCH(QString, processId);
        QFETCH(QString, ending);
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(bool, canRecheck);
        QFETCH(int, openAttempts);

        TerminalBench bench;
        const TerminalRecord terminal = TerminalBench::terminal("t1", provider, "Касса-терминал");
        TerminalPaymentFlow flow(bench.ops(), terminal, 3000, saleContext());
        // The spy must be connected before start(), or a signal emitted early would be missed.
        QSignalSpy done(&flow, &TerminalFlow::done);
        flow.start();
        QCOMPARE(flow.state(), QString("wait"));
        QCOMPARE(flow.terminalName(), QString("Касса-терминал"));
        QCOMPARE(flow.amountText(), formatMoney(3000));
        const FakeTerminals::CallPtr pay = bench.fake.last("pay");
        QVERIFY(pay);
        QCOMPARE(pay->amount, 3000.0);
        QCOMPARE(pay->terminal, terminal);
        // Written down before it left.
        QCOMPARE(bench.journal->openAttempts().size(), 1);
        if (!processId.isEmpty())
            pay->processStarted(processId);

        if (ending == "approve") {
            bench.fake.answer(pay, cardResult(provider, terminal.name));
        } else if (ending == "decline") {
            bench.fake.fail(pay, { TerminalError::Kind::Error, "Недостаточно средств", {} });
        } else if (ending == "busy") {
            bench.fake.fail(pay, { TerminalError::Kind::Busy, "busy", {} });
        } else if (ending == "offline") {
            bench.fake.fail(pay, TerminalError::offline());
        } else if (ending == "lost") {
            bench.fake.fail(pay, TerminalError::unknown());
        } else {
            // Set before stopWait(), because that call fires the cancel signal of the running
            // purchase and the fake needs its ending ready by then. The error carries the process
            // identifier, or an empty one in the Halyk row.
            bench.fake.onCancel = TerminalError::unknown(processId);
            flow.stopWait();
        }

        // Approval ends in the done signal rather than in a state to compare, so this branch has
        // its own checks and returns.
        if (ending == "approve") {
            QTRY_COMPARE(done.size(), 1);
            QCOMPARE(
                TerminalResult::fromJson(done.first().first().toJsonObject()), cardResult(provider, terminal.name));
            // Kept with its result until the sale is stored.
            QVERIFY(bench.journal->openAttempts().first().hasResult());
            // Stands for the sale having been stored. It has to come after the check of the kept
            // result, because it closes the attempt and the journal is empty afterwards.
            QVERIFY(flow.recorded());
            QVERIFY(bench.journal->openAttempts().isEmpty());
            return;
        }
        QTRY_COMPARE(flow.state(), state);
        // A refusal or an open outcome must not be reported as a payment, or the sale would be
        // completed without money.
        QVERIFY(done.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(flow.message(), message);
        QCOMPARE(flow.canRecheck(), canRecheck);
        const QList<TerminalAttempt> open = bench.journal->openAttempts();
        QCOMPARE(open.size(), openAttempts);
        // The identifier reported through processStarted must have reached the journal, since a
        // later recheck of the open attempt depends on it.
        if (openAttempts)
            QCOMPARE(open.first().processId, processId);
        // Whatever the ending, the flow itself does not repeat the purchase; a silent second
        // request could charge the customer twice.
        QCOMPARE(bench.fake.callsOf("pay").size(), 1);
    }

    // A definite refusal allows a new purchase for the same sale: the calls go from 1 to 2 and the
    // state returns to "wait" as soon as retry() is pressed. The first refusal has to release the
    // sale, otherwise the second request would be blocked as one with an attempt still open.
    void retryAfterFailSendsAgain()
    {
        TerminalBench bench;
        TerminalPaymentFlow flow(bench.ops(), TerminalBench::terminal("h1", kHalyk, "Halyk"), 3000, saleContext());
        QSignalSpy back(&flow, &TerminalFlow::back);
        flow.start();
        bench.fake.fail(bench.fake.last("pay"), { TerminalError::Kind::Busy, "busy", {} });
        QTRY_COMPARE(flow.state(), QString("fail"));
        flow.retry();
        QCOMPARE(flow.state(), QString("wait"));
        QCOMPARE(bench.fake.callsOf("pay").size(), 2);
        bench.fake.fail(bench.fake.last("pay"), { TerminalError::Kind::Error, "Карта заблокирована", {} });
        QTRY_COMPARE(flow.state(), QString("fail"));
        flow.goBack();
        QCOMPARE(back.size(), 1);
        QVERIFY(bench.journal->openAttempts().isEmpty());
    }

    // The operation refreshed the terminal's tokens and stored them: the next request of the same view
    // carries the new ones, not the copy the view was opened with.
    void laterRequestsUseTheStoredRecord_data()
    {
        QTest::addColumn<bool>("recheck");
        QTest::newRow("retry after a refusal") << false;
        QTest::newRow("recheck of an open outcome") << true;
    }
    void laterRequestsUseTheStoredRecord()
    {
        QFETCH(bool, recheck);
        TerminalBench bench;
        TerminalRecord opened = TerminalBench::terminal("k1", kKaspi, "Kaspi");
        opened.secure = true;
        opened.token = QStringLiteral("access-old");
        bench.terminals = { opened };
        TerminalPaymentFlow flow(bench.ops(), opened, 3000, saleContext());
        flow.start();
        TerminalRecord refreshed = opened;
        refreshed.token = QStringLiteral("access-new");
        // Replaced only after start(), so the flow was opened and sent its first request with
        // "access-old". Only a fresh look at the stored records can put "access-new" into the next
        // request.
        bench.terminals = { refreshed };
        if (recheck) {
            // An unknown outcome with a process identifier is what makes recheck() available; the
            // other branch uses a definite error because retry() belongs to the failed state.
            bench.fake.fail(bench.fake.last("pay"), TerminalError::unknown("p-1"));
            QTRY_COMPARE(flow.state(), QString("unknown"));
            flow.recheck();
            QCOMPARE(bench.fake.last("recheck")->terminal.token, refreshed.token);
        } else {
            bench.fake.fail(bench.fake.last("pay"), { TerminalError::Kind::Error, "Нет связи с банком (2)", {} });
            QTRY_COMPARE(flow.state(), QString("fail"));
            flow.retry();
            QCOMPARE(bench.fake.callsOf("pay").size(), 2);
            QCOMPARE(bench.fake.last("pay")->terminal.token, refreshed.token);
        }
    }

    // An unanswered recheck may neither turn into a failure nor lose the process identifier, as
    // either would cut off the way to find out whether the customer paid.
    void recheckStaysUnknownUntilAnswered()
    {
        TerminalBench bench;
        const TerminalRecord terminal = TerminalBench::terminal("k1", kKaspi, "Kaspi у входа");
        TerminalPaymentFlow flow(bench.ops(), terminal, 3000, saleContext());
        QSignalSpy done(&flow, &TerminalFlow::done);
        flow.start();
        bench.fake.fail(bench.fake.last("pay"), TerminalError::unknown("p-9"));
        QTRY_COMPARE(flow.state(), QString("unknown"));
        QVERIFY(flow.canRecheck());

        flow.recheck();
        QVERIFY(flow.rechecking());
        flow.notPaid(); // disabled while the recheck runs
        QCOMPARE(flow.state(), QString("unknown"));
        const FakeTerminals::CallPtr first = bench.fake.last("recheck");
        QCOMPARE(first->processId, QString("p-9"));
        bench.fake.fail(first, TerminalError::unknown("p-9"));
        // Waits for rechecking() and not for the state, because the state reads "unknown" both
        // before and after the answer and such a wait would pass at once.
        QTRY_VERIFY(!flow.rechecking());
        QCOMPARE(flow.state(), QString("unknown"));
        QCOMPARE(flow.processId(), QString("p-9"));
        QCOMPARE(flow.rechecks(), 1); // the view shows that this press was answered

        flow.recheck();
        bench.fake.answer(bench.fake.last("recheck"), cardResult(kKaspi, terminal.name));
        QTRY_COMPARE(done.size(), 1);
        // One purchase and two rechecks in total: asking again about process "p-9" does not send
        // the payment again.
        QCOMPARE(bench.fake.callsOf("pay").size(), 1);
        QCOMPARE(bench.fake.callsOf("recheck").size(), 2);
    }

    // The way out when the terminal cannot be asked: an administrator vouches for the payment with
    // a PIN. The result is then made up from the terminal's record and the approver, with manual
    // set and without a transaction number or card mask.
    void administratorConfirmsWithoutTheTerminal()
    {
        TerminalBench bench;
        const TerminalRecord terminal = TerminalBench::terminal("h1", kHalyk, "Halyk 2");
        TerminalPaymentFlow flow(bench.ops(), terminal, 3000, saleContext());
        QSignalSpy done(&flow, &TerminalFlow::done);
        QSignalSpy checked(&flow, &TerminalPaymentFlow::pinChecked);
        flow.start();
        bench.fake.fail(bench.fake.last("pay"), TerminalError::unknown());
        QTRY_COMPARE(flow.state(), QString("unknown"));
        QVERIFY(!flow.canRecheck());
        flow.recheck(); // nothing to ask without a process
        QVERIFY(bench.fake.callsOf("recheck").isEmpty());

        flow.adminConfirm();
        QCOMPARE(flow.state(), QString("admin"));
        // Leaving the PIN step goes back to the open outcome, so the attempt still has to be
        // settled in some way.
        flow.leaveAdmin();
        QCOMPARE(flow.state(), QString("unknown"));
        flow.adminConfirm();
        // A wrong PIN is reported through pinChecked with its text and the step stays open for
        // another try; done must not fire.
        flow.checkPin("0000");
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(checked.first().first().toString(), QString("Неверный PIN"));
        QCOMPARE(flow.state(), QString("admin"));
        QVERIFY(done.isEmpty());

        flow.checkPin("9999");
        QTRY_COMPARE(done.size(), 1);
        // The terminal gave no answer here, so provider, name and terminalId can only come from
        // its record. The approver fields are those of the administrator whose PIN was accepted.
        TerminalResult expected;
        expected.provider = kHalyk;
        expected.terminalName = "Halyk 2";
        expected.terminalId = "h1-bank";
        expected.method = "card";
        expected.manual = true;
        expected.approvedById = "a1";
        expected.approvedByName = "Әсел";
        QCOMPARE(TerminalResult::fromJson(done.first().first().toJsonObject()), expected);
        // The journal holds the same result before recorded() is called, so a confirmation
        // survives if the sale is not stored right away.
        QCOMPARE(TerminalResult::fromJson(bench.journal->openAttempts().first().result), expected);
    }

    // The cashier's word that no money was taken settles the attempt. It needs no terminal, so
    // back, finished and the empty journal are checked without waiting.
    void notPaidClosesTheAttempt()
    {
        TerminalBench bench;
        TerminalPaymentFlow flow(bench.ops(), TerminalBench::terminal("h1", kHalyk, "Halyk"), 3000, saleContext());
        QSignalSpy back(&flow, &TerminalFlow::back);
        flow.start();
        bench.fake.fail(bench.fake.last("pay"), TerminalError::unknown());
        QTRY_COMPARE(flow.state(), QString("unknown"));
        flow.notPaid();
        QCOMPARE(back.size(), 1);
        QVERIFY(flow.finished());
        QVERIFY(bench.journal->openAttempts().isEmpty());
    }

    void storeRefusalSendsNothing()
    {
        TerminalBench bench;
        TerminalPaymentFlow flow(bench.ops(), TerminalBench::terminal("k1", kKaspi, "Kaspi"), 3000, saleContext());
        {
            // The inner block limits the read-only store to the start() call; the journal is
            // inspected after it is gone. The purchase may leave only once its attempt is written
            // down, so a failed write has to stop it before any call.
            ReadOnlyStore readOnly;
            flow.start();
        }
        QCOMPARE(flow.state(), QString("fail"));
        QVERIFY(!flow.message().isEmpty());
        QVERIFY(bench.fake.calls.isEmpty());
        QVERIFY(bench.journal->openAttempts().isEmpty());
    }

    void secondPurchaseForAnOpenSaleIsRefused()
    {
        TerminalBench bench;
        const TerminalRecord terminal = TerminalBench::terminal("h1", kHalyk, "Halyk");
        TerminalPaymentFlow first(bench.ops(), terminal, 3000, saleContext());
        first.start();
        // The unknown outcome leaves the attempt for "sale-1" open, which is the condition the
        // second flow runs into.
        bench.fake.fail(bench.fake.last("pay"), TerminalError::unknown());
        QTRY_COMPARE(first.state(), QString("unknown"));

        TerminalPaymentFlow second(bench.ops(), terminal, 3000, saleContext());
        QSignalSpy back(&second, &TerminalFlow::back);
        second.start();
        // The state is "blocked" and not "fail": retrying would not help until the first attempt
        // is settled. The count of purchases stays at 1, and leaving this view must not touch the
        // first attempt.
        QCOMPARE(second.state(), QString("blocked"));
        QCOMPARE(second.message(), ru("termAttemptOpen"));
        QCOMPARE(bench.fake.callsOf("pay").size(), 1);
        second.goBack();
        QCOMPARE(back.size(), 1);

        // Another sale is not held up.
        TerminalPaymentFlow other(bench.ops(), terminal, 500, saleContext("sale-2"));
        // The block goes by sale and not by terminal: "sale-2" on the same terminal is sent, which
        // brings the purchases to 2.
        other.start();
        QCOMPARE(other.state(), QString("wait"));
        QCOMPARE(bench.fake.callsOf("pay").size(), 2);
    }

    void resultAfterStopWaitIsNotLost()
    {
        // The customer had tapped the card already: the stop comes too late for the terminal.
        TerminalBench bench;
        // The fake keeps the call open although its cancel signal has fired, so the test can still
        // deliver an approval.
        bench.fake.ignoreCancel = true;
        const TerminalRecord terminal = TerminalBench::terminal("k1", kKaspi, "Kaspi");
        TerminalPaymentFlow flow(bench.ops(), terminal, 3000, saleContext());
        QSignalSpy done(&flow, &TerminalFlow::done);
        flow.start();
        flow.stopWait();
        // Stopping is a request, not an outcome: the flow goes on waiting for the operation's end,
        // and an approval that arrives then still counts as paid.
        QVERIFY(flow.stopping());
        QVERIFY(bench.fake.last("pay")->cancel->isFired());
        bench.fake.answer(bench.fake.last("pay"), cardResult(kKaspi, "Kaspi"));
        QTRY_COMPARE(done.size(), 1);
    }

    void leftViewKeepsALateResultInTheJournal()
    {
        TerminalBench bench;
        bench.fake.ignoreCancel = true;
        auto flow = std::make_unique<TerminalPaymentFlow>(
            bench.ops(), TerminalBench::terminal("k1", kKaspi, "Kaspi"), 3000, saleContext());
        flow->start();
        // Taken before the flow is destroyed, since the test answers this call afterwards.
        const FakeTerminals::CallPtr pay = bench.fake.last("pay");
        // Destroying the view's model fires the cancel signal, but the operation outlives it and
        // must write its result without touching the model.
        flow.reset();
        QVERIFY(pay->cancel->isFired());
        bench.fake.answer(pay, cardResult(kKaspi, "Kaspi"));
        // The emptiness check comes first because first() on an empty list is not allowed, and the
        // condition is evaluated repeatedly while events run.
        QTRY_VERIFY(!bench.journal->openAttempts().isEmpty() && bench.journal->openAttempts().first().hasResult());
        QCOMPARE(bench.journal->openAttempts().first().sale.value("uuid").toString(), kSale);
    }

    void refundDecidesAtOpening_data()
    {
        QTest::addColumn<QJsonObject>("payment");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");

        const QJsonObject card = cardResult(kKaspi, "Kaspi у входа").toJson();
        QTest::newRow("terminal of this till") << card << "wait"
                                               << "";
        // Each row edits its own copy, so the changes of one case do not reach the next.
        QJsonObject renamed = card;
        renamed["terminalName"] = "Старое имя"; // found by its identifier
        QTest::newRow("renamed, known by id") << renamed << "wait"
                                              << "";
        QJsonObject gone = card;
        gone["terminalName"] = "Удалённый";
        // Without this the payment would still be matched by "T-77", as in the renamed case, and
        // the refund would go to the terminal despite the unknown name.
        gone.remove("terminalId");
        QTest::newRow("deleted terminal")
            << gone << "manual" << ru("trNoTerminal", { { "name", QString("Удалённый") } });
        // The Halyk terminal is in the stored list under this name, so the reason for a manual
        // refund is the QR method and not a missing terminal.
        QJsonObject halykQr = cardResult(kHalyk, "Halyk").toJson();
        halykQr["method"] = "qr";
        halykQr["terminalId"] = "h1-bank";
        QTest::newRow("halyk qr") << halykQr << "manual" << ru("trQrManual");
        QJsonObject manual = card;
        manual["manual"] = true;
        // The terminal can be found, but there is no transaction for it to refund, which is the
        // reason the row expects.
        manual.remove("txId");
        QTest::newRow("confirmed by an administrator") << manual << "manual" << ru("trNoTx");
    }

    void refundDecidesAtOpening()
    {
        QFETCH(QJsonObject, payment);
        QFETCH(QString, state);
        QFETCH(QString, reason);

        TerminalBench bench;
        TerminalRecord kaspi = TerminalBench::terminal("k1", kKaspi, "Kaspi у входа");
        // Equal to the payment's terminalId, which is how the record "k1" is found even when the
        // payment carries an old name.
        kaspi.bankId = "T-77";
        bench.terminals = { kaspi, TerminalBench::terminal("h1", kHalyk, "Halyk") };
        TerminalAttempt context;
        context.receiptNo = 41;
        TerminalRefundFlow flow(bench.ops(), TerminalResult::fromJson(payment), 1200, context);
        flow.start();
        QCOMPARE(flow.state(), state);
        QCOMPARE(flow.reason(), reason);
        // The request leaves during start() when a terminal can do the refund; a manual decision
        // makes no call and opens no attempt.
        QCOMPARE(bench.fake.callsOf("refund").size(), state == "wait" ? 1 : 0);
        if (state == "wait") {
            QCOMPARE(bench.fake.last("refund")->terminal.id, QString("k1"));
            QCOMPARE(bench.fake.last("refund")->amount, 1200.0);
            QCOMPARE(bench.journal->openAttempts().first().receiptNo, 41);
        }
        if (state == "manual") {
            QVERIFY(bench.journal->openAttempts().isEmpty());
            QCOMPARE(flow.manualHow(), ru("trManualHow", { { "sum", formatMoney(1200) } }));
        }
    }

    void refundHeadLine_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("txId");
        QTest::addColumn<QString>("line");
        QTest::newRow("card") << "card"
                              << "440043******1234"
                              << "555"
                              << "Kaspi у входа · 440043******1234 · RRN 555";
        QTest::newRow("qr") << "qr"
                            << ""
                            << "Q-1"
                            << "Kaspi у входа · QR · RRN Q-1";
        QTest::newRow("no mask, no tx") << "card"
                                        << ""
                                        << ""
                                        << "Kaspi у входа · Карта";
    }

    // The line is composed at construction, without start(). A mask is shown when there is one,
    // otherwise the method's label, and the transaction part is left out when empty: method "card"
    // without both gives "Kaspi у входа · Карта".
    void refundHeadLine()
    {
        QFETCH(QString, method);
        QFETCH(QString, mask);
        QFETCH(QString, txId);
        QFETCH(QString, line);
        TerminalBench bench;
        bench.terminals = { TerminalBench::terminal("k1", kKaspi, "Kaspi у входа") };
        TerminalResult payment = cardResult(kKaspi, "Kaspi у входа");
        // With no identifier left, the payment can be matched to the stored terminal by its name
        // only.
        payment.terminalId.clear();
        payment.method = method;
        payment.cardMask = mask;
        payment.txId = txId;
        TerminalRefundFlow flow(bench.ops(), payment, 1200, {});
        QCOMPARE(flow.headLine(), line);
        // The sign is the typographic minus, not the hyphen of the keyboard.
        QCOMPARE(flow.minusAmountText(), QString("−") + formatMoney(1200));
    }

    void refundOutcomes()
    {
        TerminalBench bench;
        // The stored name differs from the name in the payment, so the checks below can tell which
        // of the two a result was given.
        TerminalRecord kaspi = TerminalBench::terminal("k1", kKaspi, "Kaspi новый");
        kaspi.bankId = "T-77";
        bench.terminals = { kaspi };
        TerminalResult payment = cardResult(kKaspi, "Kaspi");
        payment.method = "qr";

        // Unknown, then the recheck finds it: named after the terminal, with the payment's method.
        TerminalRefundFlow flow(bench.ops(), payment, 1200, {});
        QSignalSpy done(&flow, &TerminalFlow::done);
        flow.start();
        QCOMPARE(bench.fake.last("refund")->payment, payment);
        bench.fake.fail(bench.fake.last("refund"), TerminalError::unknown("r-1"));
        QTRY_COMPARE(flow.state(), QString("unknown"));
        QVERIFY(flow.canRecheck());
        flow.recheck();
        TerminalResult answer;
        answer.provider = kKaspi;
        // A name that must not survive: the flow puts the record's name in its place. The answer
        // also has no method, so "qr" can only come from the refunded payment.
        answer.terminalName = "?";
        answer.terminalId = "T-77";
        answer.txId = "R-5";
        answer.slip = "ВОЗВРАТ";
        bench.fake.answer(bench.fake.last("recheck"), answer);
        QTRY_COMPARE(done.size(), 1);
        const TerminalResult rechecked = TerminalResult::fromJson(done.first().first().toJsonObject());
        QCOMPARE(rechecked.terminalName, QString("Kaspi новый"));
        QCOMPARE(rechecked.method, QString("qr"));
        QCOMPARE(rechecked.txId, QString("R-5"));
        QCOMPARE(rechecked.slip, QString("ВОЗВРАТ"));
        QVERIFY(flow.recorded());
        QVERIFY(bench.journal->openAttempts().isEmpty());

        // A failure, then returned by hand: the refunded payment's fields, no administrator.
        TerminalRefundFlow byHand(bench.ops(), payment, 1200, {});
        QSignalSpy doneByHand(&byHand, &TerminalFlow::done);
        byHand.start();
        bench.fake.fail(bench.fake.last("refund"), { TerminalError::Kind::Error, "Операция отклонена", {} });
        QTRY_COMPARE(byHand.state(), QString("fail"));
        QCOMPARE(byHand.message(), QString("Операция отклонена"));
        byHand.manualDone();
        QCOMPARE(doneByHand.size(), 1);
        // Unlike the rechecked refund, a manual one keeps the payment's own terminal name "Kaspi".
        // It has no txId, because no terminal carried it out.
        TerminalResult expected;
        expected.provider = kKaspi;
        expected.terminalName = "Kaspi";
        expected.terminalId = "T-77";
        expected.method = "qr";
        expected.manual = true;
        QCOMPARE(TerminalResult::fromJson(doneByHand.first().first().toJsonObject()), expected);
        QVERIFY(bench.journal->openAttempts().isEmpty());

        // Unknown and "Не прошёл": nothing returned, the attempt closed.
        TerminalRefundFlow notDone(bench.ops(), payment, 1200, {});
        QSignalSpy back(&notDone, &TerminalFlow::back);
        notDone.start();
        bench.fake.fail(bench.fake.last("refund"), TerminalError::unknown());
        QTRY_COMPARE(notDone.state(), QString("unknown"));
        notDone.notDone();
        QCOMPARE(back.size(), 1);
        QVERIFY(bench.journal->openAttempts().isEmpty());
    }

    void choiceFollowsTheFirstOnlineUntilTouched_data()
    {
        QTest::addColumn<bool>("touched");
        QTest::newRow("untouched") << false;
        QTest::newRow("touched") << true;
    }

    // The second terminal answers first, yet the selection waits at 0 while the first is still
    // being checked. Once the first turns out offline, the selection moves to 1, unless the
    // cashier has chosen: choose(0) pins the row even though it was already selected.
    void choiceFollowsTheFirstOnlineUntilTouched()
    {
        QFETCH(bool, touched);
        TerminalBench bench;
        bench.terminals
            = { TerminalBench::terminal("h1", kHalyk, "Halyk"), TerminalBench::terminal("k1", kKaspi, "Kaspi") };
        TerminalChoiceModel choice(bench.ops());
        choice.open();
        QCOMPARE(choice.count(), 2);
        QCOMPARE(choice.selectedIndex(), 0);
        QCOMPARE(choice.availability(0), QString("checking"));
        const QList<FakeTerminals::CallPtr> tests = bench.fake.callsOf("test");
        QCOMPARE(tests.size(), 2); // in parallel
        if (touched)
            choice.choose(0);
        bench.fake.online(tests.at(1), QString("K-9"));
        QTRY_COMPARE(choice.availability(1), QString("online"));
        QCOMPARE(choice.selectedIndex(), 0); // the first has not answered yet
        bench.fake.fail(tests.at(0), TerminalError::offline());
        QTRY_COMPARE(choice.availability(0), QString("offline"));
        QCOMPARE(choice.data(choice.index(0), TerminalChoiceModel::AvailabilityKeyRole).toString(),
            QString("termOfflineShort"));
        QCOMPARE(choice.selectedIndex(), touched ? 0 : 1);
        // The identifier learnt by the connection test is passed on with the chosen terminal.
        if (!touched)
            QCOMPARE(choice.selectedTerminal()->bankId, QString("K-9"));
    }

    void choiceShownAndClosed()
    {
        TerminalBench bench;
        // With no terminals the choice stays hidden even for a card amount of 500, and manual
        // entry is in effect.
        TerminalChoiceModel none(bench.ops());
        none.open();
        none.setCardAmount(500);
        QVERIFY(!none.shown());
        QVERIFY(none.manualSelected());

        bench.terminals = { TerminalBench::terminal("h1", kHalyk, "Halyk") };
        TerminalChoiceModel choice(bench.ops());
        choice.open();
        QVERIFY(!choice.shown()); // no card part
        choice.setCardAmount(500);
        QVERIFY(choice.shown());
        QVERIFY(choice.usesTerminal());
        choice.chooseManual();
        QVERIFY(!choice.usesTerminal());
        QVERIFY(!choice.selectedTerminal());
        // Closing the dialog cancels the tests still running.
        const FakeTerminals::CallPtr test = bench.fake.last("test");
        choice.close();
        QVERIFY(test->cancel->isFired());
        // A cancelled test says nothing about the terminal, so the row must not turn to "offline".
        QCOMPARE(choice.availability(0), QString("checking"));
    }
};

// The waiting macros and the coroutines need an event loop, which a core application provides
// without a display.
QTEST_GUILESS_MAIN(TestTerminalFlows)
#include "tst_terminalflows.moc"
