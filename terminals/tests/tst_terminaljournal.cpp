// The payment-in-doubt journal over a real store file, and the list of open operations the till
// shows at start: recheck, record, not done, the administrator's confirmation.
#include "core/testsupport/readonlystore.h"
#include "terminals/openattemptsmodel.h"
#include "terminals/terminalflows.h"
#include "terminals/tests/faketerminals.h"

#include <QSignalSpy>
#include <QTest>

using namespace kassa;
using namespace kassa::test;

namespace {

// Builds an attempt as it looks before the journal has seen it: id, processId and startedAt stay
// unset. The sale uuid goes in twice, as saleUuid for hasOpenPurchase and inside the sale
// snapshot, which is what a later record is checked against. The terminal record stays k1
// whichever provider is passed, so a Halyk attempt here still points at k1.
TerminalAttempt purchase(const QString &saleUuid, const QString &provider = kKaspi)
{
    TerminalAttempt attempt;
    attempt.kind = "purchase";
    attempt.terminalRecordId = "k1";
    attempt.terminalName = "Kaspi";
    attempt.provider = provider;
    attempt.amount = 3000;
    attempt.saleUuid = saleUuid;
    attempt.cashierName = "Айгүл";
    attempt.sale = QJsonObject { { "uuid", saleUuid }, { "total", 3000 } };
    return attempt;
}

// Takes the place of the code that stores a sale or refund and keeps what it was handed, in order.
// The hook captures this, so a Recorded must outlive the model that holds the hook and must not
// move; the tests declare it before the model for that reason.
struct Recorded {
    QList<QPair<TerminalAttempt, TerminalResult>> entries;
    bool refuse = false;
    RecordAttempt hook()
    {
        return [this](const TerminalAttempt &attempt, const TerminalResult &result) {
            // Thrown before the append, so a refused attempt leaves no entry and entries holds
            // just the accepted ones.
            if (refuse)
                throw StoreError { "диск полон", StoreError::Reason::DiskFull };
            entries.append({ attempt, result });
        };
    }
};

} // namespace

class TestTerminalJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Opens two attempts, closes the store and reads them back through a second journal. What is
    // compared must therefore have come from the file and not from the memory of the first
    // journal.
    void openAttemptSurvivesTheStore()
    {
        TerminalBench bench;
        const QString id = bench.journal->open(purchase("s1"));
        QVERIFY(!id.isEmpty());
        bench.journal->setProcess(id, "p-1");
        const QString second = bench.journal->open(purchase("s2", kHalyk));

        // The program stops; the next start opens the same file.
        bench.journal.reset();
        // The journal is built over this store, so it was dropped first; the store then closes its
        // file before another LocalStore opens it.
        bench.store.reset();
        bench.store = std::make_unique<LocalStore>(bench.dir.path(), "devav.db", bench.clock, bench.secrets);
        TerminalJournal journal(*bench.store, bench.clock);
        const QList<TerminalAttempt> open = journal.openAttempts();
        QCOMPARE(open.size(), 2);
        QCOMPARE(open.first().id, id);
        QCOMPARE(open.first().processId, QString("p-1"));
        // Equality holds because the test leaves the clock alone between opening the attempt and
        // reading it back.
        QCOMPARE(open.first().startedAt, bench.clock.nowIso());
        QCOMPARE(open.first().sale.value("uuid").toString(), QString("s1"));
        QVERIFY(journal.hasOpenPurchase("s1"));
        QVERIFY(!journal.hasOpenPurchase("s3"));

        // Settling goes by id. With the first attempt gone, s1 is no longer reported as open while
        // the second attempt stays until its own settle.
        journal.settle(id);
        QCOMPARE(journal.openAttempts().size(), 1);
        QVERIFY(!journal.hasOpenPurchase("s1"));
        journal.settle(second);
        QVERIFY(journal.openAttempts().isEmpty());
    }

    void refusingStoreRefusesTheAttempt()
    {
        TerminalBench bench;
        // Works by being in scope. It comes after the bench, which needs a writable store to set
        // itself up, and ends before the bench is torn down. open must then throw to its caller
        // instead of returning an id that was never stored.
        ReadOnlyStore readOnly;
        QVERIFY_THROWS_EXCEPTION(StoreError, bench.journal->open(purchase("s1")));
    }

    // The sale or refund was stored, then the program stopped (or closing the entry failed) before the
    // attempt was settled: "record" does not store it a second time, and the next start closes it.
    void storedRecordSettlesItsAttempt_data()
    {
        // The kind decides how a stored record is matched to its attempt: a receipt by the sale's
        // uuid, a refund by the attemptId it carries.
        QTest::addColumn<QString>("kind");
        QTest::newRow("purchase") << "purchase";
        QTest::newRow("refund") << "refund";
    }
    void storedRecordSettlesItsAttempt()
    {
        QFETCH(QString, kind);
        TerminalBench bench;
        Recorded recorded;
        OpenAttemptsModel model(bench.ops(), recorded.hook());
        TerminalAttempt stored = purchase("s1");
        stored.kind = kind;
        // This attempt already holds the terminal's answer; the second one has none. Both are open
        // when the model loads them.
        stored.result = QJsonObject { { "provider", "kaspi" }, { "terminalName", "Kaspi" }, { "txId", "555" } };
        const QString id = bench.journal->open(stored);
        TerminalAttempt other = purchase("s2");
        other.kind = kind;
        const QString otherId = bench.journal->open(other);
        model.reload();
        QCOMPARE(model.count(), 2);

        // Written after reload, so the model still lists two rows and record(0) meets an attempt
        // whose record already exists. The receipt reuses uuid s1 from the attempt. The refund has
        // a uuid of its own, r1, and is tied to the attempt through attemptId alone, since its
        // receiptUuid s0 matches neither attempt.
        if (kind == "purchase")
            bench.store->putReceipt({ { "uuid", "s1" }, { "receiptNo", 1 }, { "createdAt", bench.clock.nowIso() },
                { "status", "pending" }, { "total", 3000 } });
        else
            bench.store->addRefund(
                { { "uuid", "r1" }, { "refundNo", 1 }, { "createdAt", bench.clock.nowIso() }, { "receiptUuid", "s0" },
                    { "method", "card" }, { "total", 3000 }, { "attemptId", id }, { "status", "pending" } });
        model.record(0);
        // The hook was not called, yet the row is gone: the attempt was closed on the strength of
        // the stored record.
        QVERIFY(recorded.entries.isEmpty());
        QCOMPARE(model.count(), 1);

        // A new journal over the same store plays the next start. The attempt for s2 has no stored
        // record and must still be open, so closing touches just the matched one.
        TerminalJournal restarted(*bench.store, bench.clock);
        const QList<TerminalAttempt> open = restarted.openAttempts();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().id, otherId);
    }

    // Takes three attempts through their different endings. Settled rows leave the list and the
    // rest move up, so row 0 is first the Kaspi purchase, then the Halyk purchase, then the
    // refund, as the count goes 3, 2, 1, 0.
    void openOperationsAreSettled()
    {
        TerminalBench bench;
        bench.terminals = { TerminalBench::terminal("k1", kKaspi, "Kaspi") };
        Recorded recorded;
        OpenAttemptsModel model(bench.ops(), recorded.hook());
        QSignalSpy checked(&model, &OpenAttemptsModel::pinChecked);

        TerminalAttempt withProcess = purchase("s1");
        const QString rechecked = bench.journal->open(withProcess);
        // The process id is what a recheck asks the terminal about. Row 0 gets one; the Halyk
        // purchase opened next does not, and is expected to offer no recheck.
        bench.journal->setProcess(rechecked, "p-1");
        bench.journal->open(purchase("s2", kHalyk));
        TerminalAttempt refund = purchase("");
        refund.kind = "refund";
        refund.receiptNo = 41;
        // The refunded payment's name, T-7 and qr differ on purpose from the current record of k1,
        // so the checks at the end can tell which of the two a manual result was filled from.
        refund.payment = QJsonObject { { "provider", "kaspi" }, { "terminalName", "Kaspi старый" },
            { "terminalId", "T-7" }, { "method", "qr" }, { "txId", "Q-1" } };
        bench.journal->open(refund);
        model.reload();
        QCOMPARE(model.count(), 3);
        QVERIFY(model.data(model.index(0), OpenAttemptsModel::CanRecheckRole).toBool());
        QVERIFY(!model.data(model.index(1), OpenAttemptsModel::CanRecheckRole).toBool());
        QVERIFY(model.data(model.index(1), OpenAttemptsModel::NeedsPinRole).toBool());
        QVERIFY(!model.data(model.index(2), OpenAttemptsModel::NeedsPinRole).toBool());
        QCOMPARE(model.data(model.index(2), OpenAttemptsModel::ReceiptNoRole).toInt(), 41);

        // Still open on the terminal: it stays.
        model.recheck(0);
        QVERIFY(model.data(model.index(0), OpenAttemptsModel::BusyRole).toBool());
        // An unknown outcome settles nothing: busy is cleared, the row stays, and the next recheck
        // can ask about the same process again.
        bench.fake.fail(bench.fake.last("recheck"), TerminalError::unknown("p-1"));
        QTRY_VERIFY(!model.data(model.index(0), OpenAttemptsModel::BusyRole).toBool());
        QCOMPARE(model.count(), 3);

        // Charged after all: the sale is recorded from its snapshot, then settled.
        model.recheck(0);
        QCOMPARE(bench.fake.last("recheck")->processId, QString("p-1"));
        TerminalResult charged;
        charged.provider = kKaspi;
        charged.terminalName = "Kaspi";
        charged.txId = "555";
        bench.fake.answer(bench.fake.last("recheck"), charged);
        QTRY_COMPARE(model.count(), 2);
        QCOMPARE(recorded.entries.size(), 1);
        QCOMPARE(recorded.entries.first().first.sale.value("uuid").toString(), QString("s1"));
        QCOMPARE(recorded.entries.first().second.txId, QString("555"));

        // A purchase is confirmed only with an administrator's PIN.
        model.confirm(0, "0000");
        // The PIN check ends later, through the signal, whose first argument is the error text. A
        // wrong PIN leaves both rows in place.
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(checked.first().first().toString(), QString("Неверный PIN"));
        QCOMPARE(model.count(), 2);
        model.confirm(0, "9999");
        QTRY_COMPARE(model.count(), 1);
        const TerminalResult confirmed = recorded.entries.last().second;
        QVERIFY(confirmed.manual);
        // The approver is the owner of the PIN, not the cashier Айгүл who is named on the attempt.
        QCOMPARE(confirmed.approvedByName, QString("Әсел"));
        QCOMPARE(confirmed.terminalId, QString("k1-bank"));

        // A refund returned by hand: the refunded payment's fields; a store that refuses keeps it open.
        recorded.refuse = true;
        // An empty PIN is enough for the next confirm because this row is a refund, which
        // NeedsPinRole reported as false.
        QSignalSpy toasts(&model, &OpenAttemptsModel::toast);
        model.confirm(0, {});
        QCOMPARE(model.count(), 1);
        QCOMPARE(toasts.size(), 1);
        // The confirmed result stays with the attempt when the store refuses. That is why notDone
        // is turned down and why record can repeat the storing without a second confirmation.
        QVERIFY(model.data(model.index(0), OpenAttemptsModel::HasResultRole).toBool());
        model.notDone(0); // the money moved: never dropped
        QCOMPARE(model.count(), 1);
        recorded.refuse = false;
        model.record(0);
        QCOMPARE(model.count(), 0);
        const TerminalResult byHand = recorded.entries.last().second;
        QCOMPARE(byHand.terminalName, QString("Kaspi старый"));
        QCOMPARE(byHand.terminalId, QString("T-7"));
        QCOMPARE(byHand.method, QString("qr"));
        QVERIFY(byHand.manual);
        // No PIN was asked for, so the result is marked manual but names no approver.
        QVERIFY(byHand.approvedById.isEmpty());
    }

    // The counterpart of the refused notDone above: this attempt has no result, so it may be
    // dropped, and the journal entry goes together with the row.
    void notDoneSettlesWithoutRecording()
    {
        TerminalBench bench;
        Recorded recorded;
        OpenAttemptsModel model(bench.ops(), recorded.hook());
        bench.journal->open(purchase("s1", kHalyk));
        model.reload();
        model.notDone(0);
        QCOMPARE(model.count(), 0);
        QVERIFY(recorded.entries.isEmpty());
        QVERIFY(bench.journal->openAttempts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTerminalJournal)
#include "tst_terminaljournal.moc"
