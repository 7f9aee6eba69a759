// Refund records and limits: what a receipt still allows back after earlier refunds (rejected ones
// not counting), the discount ratio, the per-method limit with its cent of tolerance, the numbering
// and the stored shape.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "sale/receiptmaking.h"
#include "sale/refundrules.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// A receipt from a compact description: lines as (price, qty), payments as (method, amount).
Receipt receiptOf(
    const QList<QPair<double, double>> &lines, const QList<QPair<QString, double>> &payments, double discount = 0)
{
    // The total is computed from the lines and the discount, while payments are taken as given, so
    // each caller has to pass amounts that add up to it.
    Receipt receipt;
    receipt.uuid = "r1";
    receipt.receiptNo = 12;
    double total = 0;
    int n = 0;
    for (const auto &[price, qty] : lines) {
        receipt.lines.append(CartLine {
            QString("k%1").arg(n), QString("i%1").arg(n), QString("Тауар %1").arg(n), "шт", price, qty, false });
        total += price * qty;
        ++n;
    }
    for (const auto &[method, amount] : payments)
        receipt.payments.append(Payment { method, amount, std::nullopt, {} });
    // Without a discount the field stays unset, as on an ordinary receipt, instead of holding 0.
    if (discount > 0)
        receipt.discount = discount;
    receipt.total = total - discount;
    return receipt;
}

// An earlier refund of the receipt: quantities per position, method, total, status.
Refund earlier(const QList<double> &qtys, const QString &method, double total, const QString &status = "pending")
{
    // The uuid comes from method and total, so two equal refunds share one, as the pair of 666.67
    // below does. Both must still count.
    Refund refund;
    refund.uuid = QString("f-%1-%2").arg(method).arg(total);
    refund.receiptUuid = "r1";
    // The index in qtys is the line's position on the receipt; a zero leaves the line out, so { 0,
    // 1.5 } gives a single entry with position 1. Price and names stay empty, which shows that the
    // limits need only position, quantity, method, total and status of an earlier refund.
    for (qsizetype i = 0; i < qtys.size(); ++i) {
        if (qtys.at(i) > 0)
            refund.lines.append(RefundLine { static_cast<int>(i), {}, {}, {}, {}, 0, qtys.at(i) });
    }
    refund.method = method;
    refund.total = total;
    refund.status = status;
    return refund;
}

using Lines = QList<QPair<double, double>>;
using Payments = QList<QPair<QString, double>>;
using Refunds = QList<Refund>;
using Qtys = QList<double>;

} // namespace

class TestRefund : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a receipt and its earlier refunds, then a choice of quantities and a method.
    // "toRefund" and "method" are inputs although they stand among the results; the other columns
    // after "before" are what the rules must return.
    void limitsAfterEarlierRefunds_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<Payments>("payments");
        QTest::addColumn<double>("discount");
        QTest::addColumn<Refunds>("before");
        QTest::addColumn<Qtys>("remaining");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<Qtys>("toRefund");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("refundable");
        QTest::addColumn<bool>("over");
        QTest::addColumn<bool>("fullyRefunded");

        const Lines threeAt500 { { 500, 3 } };
        const Payments cash1500 { { "cash", 1500 } };
        QTest::newRow("3 × 500 in cash, nothing refunded yet: one piece returns 500")
            << threeAt500 << cash1500 << 0.0 << Refunds {} << Qtys { 3 } << QStringList { "cash" } << Qtys { 1 }
            << 500.0 << "cash" << 1500.0 << false << false;
        // 3 − 1 = 2 pieces and 1 500 − 500 = 1 000 in cash: quantity and money are reduced
        // separately, the one from the refund's lines and the other from its total.
        QTest::newRow("after one piece: 2 remain, 1 000 left in cash")
            << threeAt500 << cash1500 << 0.0 << Refunds { earlier({ 1 }, "cash", 500) } << Qtys { 2 }
            << QStringList { "cash" } << Qtys { 2 } << 1000.0 << "cash" << 1000.0 << false << false;
        // Same refund as in the row above but with status "error", so all 3 pieces and the whole 1
        // 500 are back.
        QTest::newRow("a refund the server rejected does not count")
            << threeAt500 << cash1500 << 0.0 << Refunds { earlier({ 1 }, "cash", 500, "error") } << Qtys { 3 }
            << QStringList { "cash" } << Qtys { 3 } << 1500.0 << "cash" << 1500.0 << false << false;
        // 500 + 1 000 uses up the payment, so no method is offered. Asking for cash all the same
        // gives 0, and a total of 0 against 0 is not over the limit.
        QTest::newRow("a synced refund counts like a pending one")
            << threeAt500 << cash1500 << 0.0
            << Refunds { earlier({ 1 }, "cash", 500, "synced"), earlier({ 2 }, "cash", 1000) } << Qtys { 0 }
            << QStringList {} << Qtys { 0 } << 0.0 << "cash" << 0.0 << false << true;

        const Lines twoAt1000 { { 1000, 1 }, { 1000, 1 } };
        const Payments cash1800 { { "cash", 1800 } };
        // The discount is spread as a ratio: 1 800 paid for 2 000 of goods is 0.9, and 2 000 × 0.9
        // = 1 800.
        QTest::newRow("discount 200 on two lines of 1 000: everything returns the paid 1 800")
            << twoAt1000 << cash1800 << 200.0 << Refunds {} << Qtys { 1, 1 } << QStringList { "cash" } << Qtys { 1, 1 }
            << 1800.0 << "cash" << 1800.0 << false << false;
        // 1 000 × 0.9 = 900. The limit remains the full 1 800, since it depends on what was paid
        // and returned in cash, not on the lines chosen.
        QTest::newRow("discount 200: one of the two lines returns 900")
            << twoAt1000 << cash1800 << 200.0 << Refunds {} << Qtys { 1, 1 } << QStringList { "cash" } << Qtys { 0, 1 }
            << 900.0 << "cash" << 1800.0 << false << false;

        const Lines fiveAt1000 { { 1000, 5 } };
        const Payments mixed { { "cash", 2000 }, { "card", 3000 } };
        // The receipt as a whole still allows 5 000, but money goes back by method, and 2 500 is
        // more than the 2 000 that came in as cash. Cash stays on offer because a smaller refund
        // would fit.
        QTest::newRow("mixed: 2 500 in cash is over the 2 000 paid in cash")
            << fiveAt1000 << mixed << 0.0 << Refunds {} << Qtys { 5 } << QStringList { "cash", "card" } << Qtys { 2.5 }
            << 2500.0 << "cash" << 2000.0 << true << false;
        QTest::newRow("mixed: 2 500 by card is within the 3 000 paid by card")
            << fiveAt1000 << mixed << 0.0 << Refunds {} << Qtys { 5 } << QStringList { "cash", "card" } << Qtys { 2.5 }
            << 2500.0 << "card" << 3000.0 << false << false;
        // Cash is used up at 2 000 − 2 000 = 0 and drops out of the offer; the card amount is
        // untouched by a cash refund.
        QTest::newRow("mixed: after 2 000 back in cash, cash is no longer offered")
            << fiveAt1000 << mixed << 0.0 << Refunds { earlier({ 2 }, "cash", 2000) } << Qtys { 3 }
            << QStringList { "card" } << Qtys { 3 } << 3000.0 << "card" << 3000.0 << false << false;
        // An unknown method gets a limit of 0 rather than an error, so any sum above the tolerance
        // is over it.
        QTest::newRow("a method the receipt was not paid with has nothing refundable")
            << fiveAt1000 << mixed << 0.0 << Refunds {} << Qtys { 5 } << QStringList { "cash", "card" } << Qtys { 1 }
            << 1000.0 << "debt" << 0.0 << true << false;

        // A third of a discount is rounded on every refund: the third one is a cent over what is left.
        QTest::newRow("rounding of a split discount: the last cent is within the tolerance")
            << Lines { { 1000, 3 } } << Payments { { "cash", 2000 } } << 1000.0
            << Refunds { earlier({ 1 }, "cash", 666.67), earlier({ 1 }, "cash", 666.67) } << Qtys { 1 }
            << QStringList { "cash" } << Qtys { 1 } << 666.67 << "cash" << 666.66 << false << false;
        // One piece comes to 1 000 × 2 000 / 3 000 = 666.67 rounded. Here 2 000 − 666.68 − 666.67
        // leaves 666.65, two cents short, while the row above leaves 666.66 and passes by a single
        // cent.
        QTest::newRow("two cents over is over")
            << Lines { { 1000, 3 } } << Payments { { "cash", 2000 } } << 1000.0
            << Refunds { earlier({ 1 }, "cash", 666.68), earlier({ 1 }, "cash", 666.67) } << Qtys { 1 }
            << QStringList { "cash" } << Qtys { 1 } << 666.67 << "cash" << 666.65 << true << false;
        QTest::newRow("weight lines: remaining keeps the grams")
            << Lines { { 2000, 0.75 }, { 1200, 2.5 } } << Payments { { "cash", 4500 } } << 0.0
            << Refunds { earlier({ 0, 1.5 }, "cash", 1800) } << Qtys { 0.75, 1 } << QStringList { "cash" }
            << Qtys { 0.75, 1 } << 2700.0 << "cash" << 2700.0 << false << false;
        // Scale labels give grams: quantities go back to the gram, not to the hundredth of a kilogram.
        QTest::newRow("0.755 kg goes back whole for what it cost")
            << Lines { { 2000, 0.755 } } << Payments { { "cash", 1510 } } << 0.0 << Refunds {} << Qtys { 0.755 }
            << QStringList { "cash" } << Qtys { 0.755 } << 1510.0 << "cash" << 1510.0 << false << false;
        // The remainder has to come out as zero. Rounding one side to 0.75 would leave 3 grams
        // over, and the receipt would never count as fully refunded.
        QTest::newRow("0.753 kg refunded in full leaves nothing to refund")
            << Lines { { 2000, 0.753 } } << Payments { { "cash", 1506 } } << 0.0
            << Refunds { earlier({ 0.753 }, "cash", 1506) } << Qtys { 0 } << QStringList {} << Qtys { 0 } << 0.0
            << "cash" << 0.0 << false << true;
        // Neither refund covers the receipt alone; quantities are summed over all refunds,
        // position by position.
        QTest::newRow("two partial refunds covering every line: fully refunded")
            << twoAt1000 << cash1800 << 200.0
            << Refunds { earlier({ 1, 0 }, "cash", 900), earlier({ 0, 1 }, "cash", 900) } << Qtys { 0, 0 }
            << QStringList {} << Qtys { 0, 0 } << 0.0 << "cash" << 0.0 << false << true;
        QTest::newRow("one of them rejected: the receipt can be refunded again")
            << twoAt1000 << cash1800 << 200.0
            << Refunds { earlier({ 1, 0 }, "cash", 900), earlier({ 0, 1 }, "cash", 900, "error") } << Qtys { 0, 1 }
            << QStringList { "cash" } << Qtys { 0, 1 } << 900.0 << "cash" << 900.0 << false << false;
    }

    void limitsAfterEarlierRefunds()
    {
        // The short type names are needed for QFETCH: it is a macro, and the comma inside
        // QList<QPair<double, double>> would split its arguments.
        QFETCH(Lines, lines);
        QFETCH(Payments, payments);
        QFETCH(double, discount);
        QFETCH(Refunds, before);
        const Receipt receipt = receiptOf(lines, payments, discount);
        Refunds all = before;
        // Big enough to use up both lines and all the cash in every row, so a rule that ignored
        // receiptUuid would fail wherever something remains.
        Refund other = earlier({ 5, 5 }, "cash", 5000);
        other.receiptUuid = "another receipt";
        all.append(other); // refunds of other receipts never count

        QTEST(remainingQty(receipt, all), "remaining");
        QTEST(offeredMethods(receipt, all), "offered");
        QFETCH(Qtys, toRefund);
        // The total depends only on the receipt and the chosen quantities. Earlier refunds come in
        // through refundableWith, and overLimit then compares the two numbers.
        const double total = refundTotal(receipt, toRefund);
        QTEST(total, "total");
        QFETCH(QString, method);
        const double refundable = refundableWith(receipt, all, method);
        QTEST(refundable, "refundable");
        QTEST(overLimit(total, refundable), "over");
        QTEST(isFullyRefunded(receipt, all), "fullyRefunded");
    }

    void refundLinesKeepPositionsAndOnlyWhatGoesBack()
    {
        const Receipt receipt = receiptOf({ { 500, 3 }, { 700, 1 }, { 100, 2 } }, { { "cash", 2400 } });
        // The middle line has quantity 0 and is dropped, yet the last keeps position 2 instead of
        // becoming 1. remainingQty matches by position, so a renumbered line would be subtracted
        // from the wrong goods.
        const QList<RefundLine> lines = refundLines(receipt, { 1, 0, 2 });
        QCOMPARE(lines.size(), 2);
        // Ids, name, unit and price are copied from the receipt line; only the quantity is the one
        // going back, 1 of the 3 sold.
        QCOMPARE(lines.at(0), (RefundLine { 0, "k0", "i0", "Тауар 0", "шт", 500, 1 }));
        QCOMPARE(lines.at(1).position, 2);
        QCOMPARE(lines.at(1).qty, 2.0);
    }

    void numbersRunOnTheirOwnAndSurviveARestart()
    {
        QTemporaryDir dir;
        ManualClock clock;
        MemorySecretStore secrets;
        {
            // The inner block closes this store before the next one opens the same file, so the
            // later numbers can come only from disk.
            LocalStore store(dir.path(), "devav.db", clock, secrets);
            // The calls are interleaved on purpose: with one shared counter, the first refund
            // would get 3 instead of 1.
            QCOMPARE(takeNextReceiptNo(store), 1);
            QCOMPARE(takeNextReceiptNo(store), 2);
            QCOMPARE(takeNextRefundNo(store), 1);
            QCOMPARE(takeNextReceiptNo(store), 3);
            QCOMPARE(takeNextRefundNo(store), 2);
            QCOMPARE(takeNextRefundNo(store), 3);
        }
        LocalStore reopened(dir.path(), "devav.db", clock, secrets);
        // Each counter goes on from its own last number, which is 3 for both.
        QCOMPARE(takeNextRefundNo(reopened), 4);
        QCOMPARE(takeNextReceiptNo(reopened), 4);
    }

    // A counter that cannot be read, or reads as something no counter holds, stops no refund and
    // never repeats a number: numbering goes on after the highest refund stored.
    void damagedCounterGoesOnAfterTheHighestRefund_data()
    {
        QTest::addColumn<QString>("storedText"); // empty: no counter row
        QTest::addColumn<int>("next");
        // Starts with a digit on purpose: a reader that stopped at the leading 4 would answer 5.
        // The expected 4 comes from the stored refunds, whose highest number is 3.
        QTest::newRow("does not parse") << "4{1" << 4;
        QTest::newRow("text, not a number") << "\"abc\"" << 4;
        QTest::newRow("negative") << "-3" << 4;
        QTest::newRow("fraction") << "2.5" << 4;
        QTest::newRow("an object") << "{}" << 4;
        // This is the largest 32-bit int; adding one would overflow, so the value is treated as
        // damaged although it parses.
        QTest::newRow("beyond a refund number") << "2147483647" << 4;
        QTest::newRow("missing") << "" << 4;
        // The counter holds the last number taken, so trusting it would give 2, which a stored
        // refund already has. The higher of counter and stored refunds wins.
        QTest::newRow("behind the stored refunds") << "1" << 4;
        // A readable counter may be ahead of the refunds stored, and must not fall back to 4, or
        // numbers up to 41 could be given out twice.
        QTest::newRow("ahead of the stored refunds") << "41" << 42;
        // Digits inside a JSON string are still accepted as a number, unlike the "abc" above.
        QTest::newRow("number as text") << "\"41\"" << 42;
    }
    void damagedCounterGoesOnAfterTheHighestRefund()
    {
        QFETCH(QString, storedText);
        QFETCH(int, next);
        QTemporaryDir dir;
        ManualClock clock;
        MemorySecretStore secrets;
        LocalStore store(dir.path(), "devav.db", clock, secrets);
        // The highest number is not added last, so a rule that took the latest refund instead of
        // the maximum would go on from 2.
        for (const int no : { 1, 3, 2 }) {
            store.addRefund({ { "uuid", QString::number(no) }, { "refundNo", no }, { "createdAt", clock.nowIso() },
                { "status", "synced" } });
        }
        // The text is written over a second connection, past the store, so it lands in the table
        // exactly as given. This happens before the first number is taken, so that call is the one
        // to meet it.
        if (!storedText.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(store.path());
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare("INSERT INTO kv(key,value) VALUES('refundNo',?)");
            query.addBindValue(storedText);
            QVERIFY(query.exec());
        }
        // Has to stay outside the block: Qt wants the QSqlDatabase and QSqlQuery objects gone
        // before their connection is removed. Removing it also frees the name "raw" for the next
        // row, and does nothing when no connection was opened.
        QSqlDatabase::removeDatabase("raw");

        // A StoreError is turned into a test failure with its message. The second call checks that
        // the repaired counter was saved and counts on.
        try {
            QCOMPARE(takeNextRefundNo(store), next);
            QCOMPARE(takeNextRefundNo(store), next + 1);
        } catch (const StoreError &error) {
            QFAIL(qPrintable(error.message));
        }
    }

    void recordCarriesTheReceiptCashierAndApprover()
    {
        ManualClock clock;
        const Receipt receipt = receiptOf({ { 500, 3 } }, { { "cash", 1500 } });
        const RefundRequest request { refundLines(receipt, { 1 }), "cash", 500, {}, {} };
        // The cashier's id is given as a number here and must be stored as the text "7"; the
        // second record below passes text. The empty approver means nobody had to approve.
        const Refund plain = makeRefund(receipt, request, 4, { { "id", 7 }, { "name", "Айгүл" } }, {}, clock);
        const QJsonObject json = plain.toJson();
        QCOMPARE(json.value("refundNo").toInt(), 4);
        QCOMPARE(json.value("receiptUuid").toString(), QString("r1"));
        QCOMPARE(json.value("receiptNo").toInt(), 12);
        QCOMPARE(json.value("cashierId").toString(), QString("7"));
        QCOMPARE(json.value("status").toString(), QString("pending"));
        QCOMPARE(json.value("createdAt").toString(), clock.nowIso());
        // 36 characters is a UUID with its dashes but without braces.
        QCOMPARE(json.value("uuid").toString().size(), 36);
        // Fields without a value are left out of the JSON altogether, not written as null or empty
        // text.
        for (const char *absent : { "approvedById", "approvedByName", "terminal", "error" })
            QVERIFY2(!json.contains(absent), absent);
        // Reading a record and writing it again must change nothing; this one covers the case
        // without optional fields, the last check the one with approver and terminal.
        QCOMPARE(Refund::fromJson(json).toJson(), json);

        const QJsonObject terminal { { "provider", "kaspi" }, { "manual", true } };
        const Refund approved = makeRefund(receipt, { request.lines, "card", 500, terminal, {} }, 5,
            { { "id", "7" }, { "name", "Айгүл" } }, { { "id", "1" }, { "name", "Бастық" } }, clock);
        QCOMPARE(approved.toJson().value("approvedByName").toString(), QString("Бастық"));
        QCOMPARE(approved.toJson().value("terminal").toObject(), terminal);
        QCOMPARE(Refund::fromJson(approved.toJson()).toJson(), approved.toJson());
    }

    void damagedEntriesOfTheStoredListAreSkipped()
    {
        // Only the number and the text are dropped. Objects are kept even when nearly all fields
        // are missing, so one bad entry does not hide the other refunds.
        const QJsonArray stored { Refund().toJson(), 17, "text",
            QJsonObject { { "uuid", "x" }, { "receiptUuid", "r1" } } };
        const QList<Refund> refunds = refundsFromJson(stored);
        QCOMPARE(refunds.size(), 2);
        // The default Refund names no receipt, so only the object with "r1" belongs to it.
        QCOMPARE(refundsOf(refunds, "r1").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRefund)
#include "tst_refund.moc"
