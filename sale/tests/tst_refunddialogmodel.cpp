// The refund dialog without a window: the steppers on piece and weight lines, the number toggle,
// "whole receipt", the methods with their limits and the footer, and one press making one refund.
#include "core/money/money.h"
#include "sale/refunddialogmodel.h"

#include <QTest>

using namespace kassa;

namespace {

// The lines differ in key and name but share the item id "i" and the unit "кг", even where a test
// speaks of pieces. Stepping therefore has to follow from the quantity, and a line has to be told
// by its row.
Receipt receiptOf(const QList<QPair<double, double>> &lines, const QList<QPair<QString, double>> &payments)
{
    Receipt r;
    r.uuid = "r1";
    r.receiptNo = 12;
    int n = 0;
    for (const auto &[price, qty] : lines) {
        r.lines.append(CartLine { QString("k%1").arg(n), "i", QString("Тауар %1").arg(n), "кг", price, qty, false });
        r.total += price * qty;
        ++n;
    }
    for (const auto &[method, amount] : payments)
        r.payments.append(Payment { method, amount, std::nullopt, {} });
    return r;
}

// receiptUuid must equal the uuid set in receiptOf, or the dialog would not count this refund
// against the receipt.
Refund earlier(int position, double qty, const QString &method, double total, const QString &status = "pending")
{
    Refund f;
    f.receiptUuid = "r1";
    f.lines = { RefundLine { position, {}, {}, {}, {}, 0, qty } };
    f.method = method;
    f.total = total;
    f.status = status;
    return f;
}

double qtyOf(const RefundDialogModel &m, int row)
{
    return m.data(m.index(row), RefundDialogModel::QtyRole).toDouble();
}

} // namespace

class TestRefundDialogModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plusStepsBySmallerOfOneAndWhatRemains_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QList<double>>("steps"); // values after each + press, then one more at the top
        // The step is the smaller of 1 and what is left: 0.75 is taken at once, while 2.5 goes 1,
        // 2 and then by 0.5. The repeated last value is a press at the top, which must change
        // nothing.
        QTest::newRow("0.75 kg goes straight to 0.75") << 0.75 << QList<double> { 0.75, 0.75 };
        QTest::newRow("2.5 kg steps 1, 2, 2.5") << 2.5 << QList<double> { 1, 2, 2.5, 2.5 };
        QTest::newRow("3 pieces step 1, 2, 3") << 3.0 << QList<double> { 1, 2, 3, 3 };
    }

    void plusStepsBySmallerOfOneAndWhatRemains()
    {
        QFETCH(double, qty);
        QFETCH(QList<double>, steps);
        RefundDialogModel model(receiptOf({ { 1000, qty } }, { { "cash", 1000 * qty } }), {}, {});
        // Nothing is chosen at the start, so minus is off; after the presses below, plus is off in
        // the same way.
        QVERIFY(!model.data(model.index(0), RefundDialogModel::CanMinusRole).toBool());
        for (double expected : steps) {
            model.plus(0);
            QCOMPARE(qtyOf(model, 0), expected);
        }
        QVERIFY(!model.data(model.index(0), RefundDialogModel::CanPlusRole).toBool());
        model.minus(0);
        // Minus takes off a whole unit where it can, so 2.5 goes to 1.5 and not back to the 2 it
        // came from; 0.75 goes to 0.
        QCOMPARE(qtyOf(model, 0), std::max(0.0, qty - std::min(1.0, qty)));
    }

    // Scale labels give grams: what remains of a weighed line goes back to the gram, for what it cost.
    void weighedLineGoesBackWholeToTheGram_data()
    {
        QTest::addColumn<double>("sold");
        QTest::addColumn<double>("before"); // kg refunded earlier, at 1 000 ₸/kg
        QTest::addColumn<double>("remaining");
        QTest::newRow("0.755 kg, nothing refunded yet") << 0.755 << 0.0 << 0.755;
        // 1.245 − 0.5 = 0.745; keeping only hundredths would offer more or less than was sold.
        QTest::newRow("1.245 kg after 0.5 kg") << 1.245 << 0.5 << 0.745;
    }
    void weighedLineGoesBackWholeToTheGram()
    {
        QFETCH(double, sold);
        QFETCH(double, before);
        QFETCH(double, remaining);
        const QList<Refund> earlierRefunds
            = before > 0 ? QList<Refund> { earlier(0, before, "cash", 1000 * before) } : QList<Refund> {};
        RefundDialogModel model(receiptOf({ { 1000, sold } }, { { "cash", 1000 * sold } }), earlierRefunds, {});
        QCOMPARE(model.data(model.index(0), RefundDialogModel::RemainingRole).toDouble(), remaining);

        // What remains is under 1 kg in both rows, so one press takes all of it and one minus
        // clears it.
        model.plus(0);
        QCOMPARE(qtyOf(model, 0), remaining);
        model.minus(0);
        QCOMPARE(qtyOf(model, 0), 0.0);
        model.whole();
        QVERIFY(model.wholeSelected());
        QCOMPARE(qtyOf(model, 0), remaining);
        // The sum comes to exactly what is left of the payment, 1 245 − 500 = 745 in the second
        // row. Any rounding of the weight upwards would put it over the limit.
        QCOMPARE(model.total(), 1000 * remaining);
        QVERIFY(!model.over());
        QVERIFY(model.canConfirm());
        const auto request = model.confirm();
        QVERIFY(request);
        QCOMPARE(request->lines.first().qty, remaining);
    }

    void secondDialogSeesTheFirstRefund()
    {
        const Receipt receipt = receiptOf({ { 500, 3 } }, { { "cash", 1500 } });
        RefundDialogModel first(receipt, {}, {});
        first.plus(0);
        QCOMPARE(first.total(), 500.0);
        const auto request = first.confirm();
        QVERIFY(request);
        QCOMPARE(request->lines.first().qty, 1.0);

        // The first request is not recorded anywhere, so its result is passed in by hand as an
        // earlier refund. From 3 pieces, 2 remain.
        RefundDialogModel second(receipt, { earlier(0, 1, "cash", 500) }, {});
        QCOMPARE(second.data(second.index(0), RefundDialogModel::AlreadyTextRole).toString(), QString("1"));
        second.toggle(0); // the number: everything that remains
        QCOMPARE(qtyOf(second, 0), 2.0);
        second.plus(0);
        QCOMPARE(qtyOf(second, 0), 2.0);
        // With everything chosen, the number works the other way and clears the line.
        second.toggle(0);
        QCOMPARE(qtyOf(second, 0), 0.0);
    }

    // A 310 line less the card's 10 %. The line keeps its price, the footer its 279, and
    // the discount's share shows between them; an undiscounted receipt shows none.
    void discountShareShowsBetweenLinesAndTotal()
    {
        Receipt receipt = receiptOf({ { 310, 1 } }, { { "cash", 279 } });
        receipt.discount = 31;
        receipt.total = 279;
        receipt.card = ReceiptCard {};
        receipt.card->percent = 10;
        RefundDialogModel model(receipt, {}, {});
        QCOMPARE(model.discountText(), QString());
        model.plus(0);
        QCOMPARE(model.total(), 279.0);
        QCOMPARE(model.goodsText(), formatMoney(310));
        QCOMPARE(model.discountText(), QString("−") + formatMoney(31));
        QCOMPARE(model.discountPercent(), 10.0);

        RefundDialogModel plain(receiptOf({ { 310, 1 } }, { { "cash", 310 } }), {}, {});
        plain.plus(0);
        QCOMPARE(plain.discountText(), QString());
        QCOMPARE(plain.goodsText(), QString());
    }

    void wholeReceiptTogglesAndSkipsDoneLines()
    {
        RefundDialogModel model(
            receiptOf({ { 1000, 1 }, { 1000, 2 } }, { { "cash", 3000 } }), { earlier(0, 1, "cash", 1000) }, "Бастық");
        QVERIFY(model.data(model.index(0), RefundDialogModel::DoneRole).toBool());
        QVERIFY(!model.wholeSelected());
        model.whole();
        QVERIFY(model.wholeSelected());
        // "Whole receipt" means all that remains: the finished line stays at 0 and does not keep
        // wholeSelected() from being true.
        QCOMPARE(model.qtys(), (QList<double> { 0, 2 }));
        QCOMPARE(model.totalText(), model.data(model.index(1), RefundDialogModel::AmountTextRole).toString());
        model.whole();
        QCOMPARE(model.qtys(), (QList<double> { 0, 0 }));
        // A refund of nothing cannot be confirmed, even though no limit is exceeded.
        QVERIFY(!model.canConfirm());
        QCOMPARE(model.approverName(), QString("Бастық"));
    }

    void overTheMethodsLimitUntilAnotherMethodIsChosen()
    {
        RefundDialogModel model(receiptOf({ { 1000, 5 } }, { { "cash", 2000 }, { "card", 3000 } }), {}, {});
        QCOMPARE(model.methods(), (QStringList { "cash", "card" }));
        QCOMPARE(model.method(), QString("cash"));
        // Three presses make 3 000: over the 2 000 paid in cash, but exactly the 3 000 paid by
        // card, and a sum equal to the limit is allowed.
        model.plus(0);
        model.plus(0);
        model.plus(0);
        QVERIFY(model.over());
        QCOMPARE(model.refundableWith("cash"), 2000.0);
        QVERIFY(!model.canConfirm());
        // confirm() checks the limit itself and returns nothing, so it does not depend on the
        // button being disabled. The refusal does not lock the dialog either, as the change of
        // method shows.
        QVERIFY(!model.confirm());
        model.setMethod("card");
        QVERIFY(!model.over());
        QVERIFY(model.canConfirm());

        // Cash already returned in full: the dialog starts on card.
        RefundDialogModel after(
            receiptOf({ { 1000, 5 } }, { { "cash", 2000 }, { "card", 3000 } }), { earlier(0, 2, "cash", 2000) }, {});
        QCOMPARE(after.methods(), QStringList { "card" });
        QCOMPARE(after.method(), QString("card"));
    }

    void onePressOneRefund()
    {
        RefundDialogModel model(receiptOf({ { 500, 3 } }, { { "cash", 1500 } }), {}, {});
        model.plus(0);
        QVERIFY(model.confirm());
        QVERIFY(model.busy());
        QVERIFY(!model.confirm()); // a second press while recording is ignored
        // The quantity is frozen as well while the refund is being recorded, so the screen keeps
        // showing what was sent.
        model.plus(0);
        QCOMPARE(qtyOf(model, 0), 1.0);
        model.failed("disk I/O error"); // the store failed: the dialog stays with the message
        QCOMPARE(model.error(), QString("disk I/O error"));
        // failed() ends the busy state and keeps the chosen quantity, so the same refund can be
        // tried again without new input.
        QVERIFY(model.confirm());
    }

    // A card payment that went through a terminal is returned on the terminal by hand: nothing is
    // recorded until the cashier confirms that, and the record says it was manual.
    void cardPaidThroughTerminalGoesThroughTheTerminalStage()
    {
        Receipt receipt = receiptOf({ { 1000, 2 } }, { { "cash", 1000 }, { "card", 1000 } });
        // Only the card payment carries terminal data; the dialog takes the name, the card mask
        // and the transaction id it shows from there.
        receipt.payments[1].terminal = QJsonObject { { "provider", "kaspi" }, { "terminalName", "Kaspi 1" },
            { "terminalId", "T-77" }, { "method", "card" }, { "txId", "RRN123" }, { "cardMask", "4400…0012" } };
        RefundDialogModel model(receipt, {}, {});
        QCOMPARE(model.terminalName(), QString("Kaspi 1"));
        QCOMPARE(model.terminalHow(), QString("4400…0012"));
        QCOMPARE(model.terminalTx(), QString("RRN123"));

        model.plus(0);
        model.setMethod("card");
        // An empty result here is not a refusal: the first press only moves the dialog to the
        // terminal stage.
        QVERIFY(!model.confirm());
        QCOMPARE(model.stage(), QString("terminal"));
        model.minus(0); // the choice is frozen while the terminal returns the money
        model.setMethod("cash");
        QCOMPARE(qtyOf(model, 0), 1.0);
        QCOMPARE(model.method(), QString("card"));

        model.back();
        // back() returns to the choice with quantity and method kept, so the next confirm() can
        // enter the stage again at once.
        QCOMPARE(model.stage(), QString());
        QVERIFY(!model.confirmWith({})); // only from the terminal stage
        QVERIFY(!model.confirm());
        // The transaction id differs from the sale's RRN123, so the check on the request proves
        // that it carries the outcome of the return and not the data of the original payment.
        const QJsonObject returned { { "provider", "kaspi" }, { "terminalName", "Kaspi 1" }, { "txId", "RRN900" } };
        const auto request = model.confirmWith(returned);
        QVERIFY(request);
        QCOMPARE(request->method, QString("card"));
        QCOMPARE(request->total, 1000.0);
        QCOMPARE(request->terminal.toObject(), returned);
        QVERIFY(!model.confirmWith(returned)); // one outcome, one refund
        // After the outcome is handed over, the ordinary way is closed too, not just a second
        // confirmWith().
        QVERIFY(!model.confirm());

        // Cash from the same receipt, and card without a terminal, go straight through.
        RefundDialogModel cash(receipt, {}, {});
        cash.plus(0);
        QCOMPARE(cash.method(), QString("cash"));
        const auto straight = cash.confirm();
        QVERIFY(straight);
        // Without a terminal stage the request's terminal value is no object, so a reader of the
        // record can tell the two cases apart.
        QVERIFY(!straight->terminal.isObject());
        // The method alone does not start the stage: this payment is by card but has no terminal
        // data, so a single press gives the request.
        RefundDialogModel plainCard(receiptOf({ { 1000, 1 } }, { { "card", 1000 } }), {}, {});
        plainCard.plus(0);
        QVERIFY(plainCard.confirm());
    }
};

QTEST_GUILESS_MAIN(TestRefundDialogModel)
#include "sale/refundrules.h"
#include "tst_refunddialogmodel.moc"
