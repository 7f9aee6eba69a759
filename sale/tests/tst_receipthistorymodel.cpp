// The receipts history without a window: the unsent filter and its fallback, the day picker's
// window, the search over the shown list, the day total and the refund button's three states.
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/receipthistorymodel.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// The manual clock below starts at noon of this date and the receipts are dated from it, so no
// result depends on the day the tests run.
const QDate kToday(2026, 12, 14);

// Local time of a day, so the test means the same in every time zone.
QString at(const QDate &day, int hour)
{
    return isoFromMs(QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch());
}

// Goes through Receipt and toJson, so the stored keys are the ones the program writes itself. The
// lines add up to 1000 whatever total is passed; only the default total agrees with them.
QJsonObject receipt(const QString &uuid, int no, const QString &createdAt, const QString &status = "synced",
    const QString &customer = {}, double total = 1000)
{
    Receipt r;
    r.uuid = uuid;
    r.receiptNo = no;
    r.createdAt = createdAt;
    r.status = status;
    r.cashierName = "Айгүл";
    // Two lines of one piece at 500 each: a refund of position 0 and another of position 1
    // together cover the whole receipt.
    r.lines
        = { CartLine { "k1", "i1", "Сүт", "шт", 500, 1, false }, CartLine { "k2", "i2", "Нан", "шт", 500, 1, false } };
    r.payments = { Payment { "cash", total, total, {} } };
    r.total = total;
    if (!customer.isEmpty())
        r.customer = Party { "c1", customer };
    return r.toJson();
}

// Keeps the row order, so comparing with this list checks the sorting as well as the filter.
QStringList numbersShown(const ReceiptHistoryModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row), ReceiptHistoryModel::ReceiptNoRole).toString());
    return out;
}

// Refunds one piece of one line, which is all that line holds. The uuid is built from position and
// status, such as "f0pending", so refunds in one test must differ in at least one of the two.
QJsonObject refundOf(const QString &receiptUuid, int position, const QString &status)
{
    return { { "uuid", QString("f%1%2").arg(position).arg(status) }, { "receiptUuid", receiptUuid },
        { "method", "cash" }, { "total", 500 }, { "status", status }, { "createdAt", at(kToday, 11) },
        { "lines", QJsonArray { QJsonObject { { "position", position }, { "qty", 1 } } } } };
}

} // namespace

class TestReceiptHistoryModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock { QDateTime(kToday, QTime(12, 0)).toMSecsSinceEpoch() };
    MemorySecretStore m_secrets;
    // Declared last and so destroyed first, before the directory, clock and secrets it was built
    // with.
    std::shared_ptr<LocalStore> m_store;

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so each starts with an
    // empty store and can reuse uuids such as "a".
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<LocalStore>(m_dir->path(), "devav.db", m_clock, m_secrets);
    }

    void unsentFilterShowsEveryDayNewestFirstUntilADayIsChosen()
    {
        // Pending and error both count as unsent, which gives 3 of these 4 receipts; "c" is synced
        // and must not show.
        m_store->putReceipt(receipt("a", 1, at(kToday.addDays(-2), 9), "pending"));
        m_store->putReceipt(receipt("b", 2, at(kToday.addDays(-2), 10), "error"));
        m_store->putReceipt(receipt("c", 3, at(kToday, 9), "synced"));
        m_store->putReceipt(receipt("d", 4, at(kToday, 10), "pending"));
        ReceiptHistoryModel model(m_store, m_clock, true, true);
        model.load();
        QVERIFY(model.unsentOnly());
        QCOMPARE(model.unsentCount(), 3);
        QCOMPARE(numbersShown(model), (QStringList { "4", "2", "1" }));
        QCOMPARE(model.selectedUuid(), QString("d"));
        // The two lists run in opposite orders, marked days oldest first and flagged days newest
        // first, and the comparison is exact.
        QCOMPARE(model.markedDays(), (QStringList { dayKey(kToday.addDays(-2)), dayKey(kToday) }));
        QCOMPARE(model.flaggedDays(), (QStringList { dayKey(kToday), dayKey(kToday.addDays(-2)) }));

        // Choosing a day ends the unsent filter and moves the selection from "d", which is no
        // longer listed, to the newest receipt of that day.
        model.setDay(dayKey(kToday.addDays(-2)));
        QVERIFY(!model.unsentOnly());
        QCOMPARE(numbersShown(model), (QStringList { "2", "1" }));
        QCOMPARE(model.selectedUuid(), QString("b"));
    }

    void unsentFilterFallsBackToTodayWhenEverythingWasSent()
    {
        // The default status is synced, so the filter asked for in the constructor has nothing to
        // show.
        m_store->putReceipt(receipt("c", 3, at(kToday, 9)));
        ReceiptHistoryModel model(m_store, m_clock, true, true);
        model.load();
        QVERIFY(!model.unsentOnly());
        QCOMPARE(model.day(), dayKey(kToday));
        QCOMPARE(numbersShown(model), QStringList { "3" });
    }

    void searchFiltersTheShownListOnly()
    {
        int hour = 0;
        // Four numbers contain "12", and receipt 7 matches only through its customer's name.
        // Receipt 5 matches neither way. Each receipt is an hour later than the one before, so the
        // list shows them in reverse.
        for (int no : { 12, 112, 120, 121, 5, 7 })
            m_store->putReceipt(receipt(QString::number(no), no, at(kToday, ++hour), "synced",
                no == 7       ? "ТОО Береке-12"
                    : no == 5 ? "Ерлан"
                              : QString(),
                100 * no));
        ReceiptHistoryModel model(m_store, m_clock, false, true);
        model.load();
        QCOMPARE(model.dayCount(), 6);
        const double total = model.dayTotal();
        // 100 × (12 + 112 + 120 + 121 + 5 + 7) = 100 × 377.
        QCOMPARE(total, 37700.0);
        // The spaces around the text must be ignored. The search below is in lower case and must
        // still find the capitalised Cyrillic name.
        model.setSearch(" 12 ");
        QCOMPARE(numbersShown(model), (QStringList { "7", "121", "120", "112", "12" }));
        model.setSearch("ерлан");
        QCOMPARE(numbersShown(model), QStringList { "5" });
        QCOMPARE(model.dayTotal(), total);
        QCOMPARE(model.dayCount(), 6);
    }

    void dayPickerStaysInsideTheKeptWindow()
    {
        ReceiptHistoryModel model(m_store, m_clock, false, true);
        model.load();
        model.nextDay();
        QCOMPARE(model.day(), dayKey(kToday));
        // More presses than the window has days: after 30 the day must stay put, so the last ten
        // change nothing.
        for (int i = 0; i < 40; ++i)
            model.previousDay();
        QCOMPARE(model.day(), model.earliestDay());
        QCOMPARE(model.earliestDay(), dayKey(kToday.addDays(-30)));
    }

    void refundButton_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("refundStatuses"); // of refunds of line 1 and line 2
        QTest::addColumn<bool>("canRefund");
        QTest::addColumn<QString>("button");
        QTest::newRow("nothing refunded") << "synced" << QStringList {} << true << "open";
        QTest::newRow("without the right: locked") << "pending" << QStringList {} << false << "locked";
        // A pending refund uses up its line just as a synced one does. In the next row the refund
        // with an error does not, so one line is still refundable and the button stays open.
        QTest::newRow("two partial refunds cover everything")
            << "synced" << QStringList { "synced", "pending" } << true << "hidden";
        QTest::newRow("one of them rejected") << "synced" << QStringList { "synced", "error" } << true << "open";
        QTest::newRow("a receipt the server rejected") << "error" << QStringList {} << true << "hidden";
    }

    void refundButton()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, refundStatuses);
        QFETCH(bool, canRefund);
        m_store->putReceipt(receipt("a", 1, at(kToday, 9), status));
        for (int i = 0; i < refundStatuses.size(); ++i)
            m_store->addRefund(refundOf("a", i, refundStatuses.at(i)));
        ReceiptHistoryModel model(m_store, m_clock, false, canRefund);
        model.load();
        // QTEST compares with the current row's value in the column named "button".
        QTEST(model.detail().value("refundButton").toString(), "button");
        // Refunds are listed whatever their status: a rejected one frees its line for the button
        // but still shows here and sets the row's flag.
        QCOMPARE(model.detail().value("refunds").toList().size(), refundStatuses.size());
        QCOMPARE(model.data(model.index(0), ReceiptHistoryModel::HasRefundRole).toBool(), !refundStatuses.isEmpty());

        QSignalSpy asked(&model, &ReceiptHistoryModel::refundRequested);
        QSignalSpy toasts(&model, &ReceiptHistoryModel::toast);
        // An open button emits only the request, a locked one only the toast, and a hidden one
        // neither, even when the press is called directly.
        model.pressRefund();
        const QString button = model.detail().value("refundButton").toString();
        QCOMPARE(asked.size(), button == "open" ? 1 : 0);
        QCOMPARE(toasts.size(), button == "locked" ? 1 : 0);
        if (button == "locked")
            QCOMPARE(toasts.first().at(1).toString(), QString("refundNoRight"));
    }

    void detailShowsTenderedAndChange()
    {
        QJsonObject r = receipt("a", 1, at(kToday, 9));
        QJsonArray payments { QJsonObject { { "method", "cash" }, { "amount", 1000 }, { "tendered", 5000 } } };
        r["payments"] = payments;
        // 5000 tendered for 1000 leaves 4000. The change is stored on the receipt, yet the detail
        // shows it with the cash payment.
        r["change"] = 4000;
        m_store->putReceipt(r);
        ReceiptHistoryModel model(m_store, m_clock, false, true);
        model.load();
        const QVariantMap cash = model.detail().value("payments").toList().first().toMap();
        QCOMPARE(cash.value("tendered").toString(), formatMoney(5000));
        QCOMPARE(cash.value("change").toString(), formatMoney(4000));
        QCOMPARE(model.detail().value("lines").toList().size(), 2);
    }

    // A discounted receipt shows its goods and the card's discount above the total, as it prints.
    void detailShowsTheCardDiscount()
    {
        QJsonObject r = receipt("a", 1, at(kToday, 9));
        r["discount"] = 284;
        r["card"] = QJsonObject { { "code", "2000000000001" }, { "kind", "discount" }, { "percent", 10 } };
        const double total = r["total"].toDouble();
        m_store->putReceipt(r);
        ReceiptHistoryModel model(m_store, m_clock, false, true);
        model.load();
        // The stored total is already reduced, so the goods come to 1000 + 284 = 1284.
        QCOMPARE(model.detail().value("subtotal").toString(), formatMoney(total + 284));
        // The sign is the typographic minus, not a hyphen, and the comparison is exact.
        QCOMPARE(model.detail().value("discount").toString(), QString("−") + formatMoney(284));
        QCOMPARE(model.detail().value("discountPercent").toDouble(), 10.0);

        m_store->putReceipt(receipt("b", 2, at(kToday, 10)));
        // The receipt was stored after the first load, so the model is loaded again before it is
        // selected.
        model.load();
        model.select("b");
        QCOMPARE(model.detail().value("discount").toString(), QString());
    }

    // The paper view draws the selected record through the printing path and follows the selection.
    void paperFollowsTheSelection()
    {
        m_store->putReceipt(receipt("a", 1, at(kToday, 9)));
        m_store->putReceipt(receipt("b", 2, at(kToday, 10)));
        m_store->addRefund(refundOf("a", 0, "pending"));
        ReceiptHistoryModel model(m_store, m_clock, false, true);
        QStringList drawn;
        // Stands in for the real drawing: it logs each call, and the two heights tell a receipt's
        // image from a refund's.
        model.setPaperSource([&drawn](const std::variant<Receipt, Refund> &record) {
            const bool refund = std::holds_alternative<Refund>(record);
            drawn.append(
                refund ? "refund " + std::get<Refund>(record).uuid : "receipt " + std::get<Receipt>(record).uuid);
            return QImage(576, refund ? 300 : 600, QImage::Format_RGB32);
        });
        model.load();
        model.select("a");
        QVERIFY(!model.paperShown());
        // -1 asks for the receipt itself; from 0 up the number is an index into its refunds.
        model.showPaper(-1);
        QVERIFY(model.paperShown());
        QCOMPARE(model.paper().height(), 600);
        model.showPaper(0);
        QCOMPARE(model.paper().height(), 300);
        model.showPaper(5); // no such refund: nothing changes
        // With the paper open, a new selection draws that receipt, even though a refund was on
        // show before.
        model.select("b");
        // One entry per drawing: selecting "a" while the paper was closed and asking for refund 5
        // added none.
        QCOMPARE(drawn, (QStringList { "receipt a", "refund f0pending", "receipt b" }));
        model.hidePaper();
        QVERIFY(!model.paperShown());
        QVERIFY(model.paper().isNull());
        // Once hidden, the paper no longer follows the selection, so the count stays at 3.
        model.select("a");
        QCOMPARE(drawn.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestReceiptHistoryModel)
#include "tst_receipthistorymodel.moc"
