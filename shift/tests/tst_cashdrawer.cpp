// The drawer ledger over a real store: what the drawer should hold after opening counts, sales,
// deposits, withdrawals and refunds, and the checks of the amount entry.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "shift/cashdrawer.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace kassa;

namespace {

const QString kDay = QStringLiteral("2026-12-14T");

QString at(const QString &hhmm)
{
    return kDay + hhmm + QStringLiteral(":00.000Z");
}

// One step per text: "<what> <amount> <hh:mm> [status]", what being set, in, out, cash (a sale in
// cash, tendered 5 000), card (a sale by card), refund (a cash refund) or cardrefund.
void apply(LocalStore &store, const QStringList &steps)
{
    int no = 0;
    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const QString what = parts.at(0);
        const double amount = parts.at(1).toDouble();
        const QString when = at(parts.at(2));
        const QString status = parts.value(3, QStringLiteral("pending"));
        const QString uuid = QStringLiteral("u%1").arg(++no);
        if (what == "set" || what == "in" || what == "out") {
            store.addCashMove({ { "uuid", uuid }, { "kind", what }, { "amount", amount }, { "userId", "7" },
                { "userName", "Әсел" }, { "at", when }, { "status", status } });
        } else if (what == "cash" || what == "card") {
            QJsonObject payment { { "method", what }, { "amount", amount } };
            if (what == "cash")
                payment.insert("tendered", 5000);
            store.putReceipt({ { "uuid", uuid }, { "receiptNo", no }, { "createdAt", when }, { "status", status },
                { "total", amount }, { "payments", QJsonArray { payment } } });
        } else {
            store.addRefund({ { "uuid", uuid }, { "refundNo", no }, { "createdAt", when }, { "status", status },
                { "method", what == "refund" ? "cash" : "card" }, { "total", amount } });
        }
    }
}

} // namespace

class TestCashDrawer : public QObject {
    Q_OBJECT

    ManualClock m_clock { msFromIso("2026-12-14T18:00:00.000Z") };
    MemorySecretStore m_secrets;

private Q_SLOTS:
    void expectedCash_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("since");
        QTest::addColumn<double>("cashSales");
        QTest::addColumn<double>("cashRefunds");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QStringList>("moves"); // kinds, newest first

        QTest::newRow("opening, cash sale, deposit, cash refund")
            << QStringList { "set 10000 09:00 synced", "cash 2000 09:10", "in 500 09:20", "refund 300 09:30" }
            << at("09:00") << 2000.0 << 300.0 << 12200.0 << QStringList { "in", "set" };
        QTest::newRow("card sales and card refunds leave the drawer alone")
            << QStringList { "set 1000 09:00", "card 700 09:10", "cardrefund 100 09:20", "out 250 09:30" }
            << at("09:00") << 0.0 << 0.0 << 750.0 << QStringList { "out", "set" };
        QTest::newRow("a new opening count starts a new period") << QStringList {
            "set 10000 09:00", "cash 2000 09:10", "in 500 09:20", "refund 300 09:30", "set 4000 12:00", "cash 100 12:10"
        } << at("12:00") << 100.0 << 0.0 << 4100.0 << QStringList { "set" };
        QTest::newRow("a refused receipt counts, a refused refund does not")
            << QStringList { "set 0 09:00", "cash 800 09:10 error", "refund 200 09:20 error", "refund 50 09:30 synced" }
            << at("09:00") << 800.0 << 50.0 << 750.0 << QStringList { "set" };
        QTest::newRow("without an opening count everything counts")
            << QStringList { "cash 300 08:00", "in 100 08:10", "refund 20 08:20" } << QString() << 300.0 << 20.0
            << 380.0 << QStringList { "in" };
        QTest::newRow("each sum is rounded after adding")
            << QStringList { "set 0.1 09:00", "in 0.1 09:01", "in 0.2 09:02", "cash 0.1 09:03", "cash 0.2 09:04" }
            << at("09:00") << 0.3 << 0.0 << 0.7 << QStringList { "in", "in", "set" };
    }

    void expectedCash()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir dir;
        LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
        apply(store, steps);

        const DrawerState state = computeDrawerState(store);
        QFETCH(QString, since);
        QCOMPARE(state.since.value_or(QString()), since);
        QFETCH(double, cashSales);
        QFETCH(double, cashRefunds);
        QFETCH(double, expected);
        QCOMPARE(state.cashSales, cashSales);
        QCOMPARE(state.cashRefunds, cashRefunds);
        // Exact, not fuzzy: the rounding makes 0.1 + 0.2 and 0.3 the same number.
        QVERIFY2(state.expected == expected, qPrintable(QString::number(state.expected, 'g', 17)));
        QStringList kinds;
        for (const CashMove &move : state.moves)
            kinds.append(move.kind);
        QFETCH(QStringList, moves);
        QCOMPARE(kinds, moves);
    }

    // Synced receipts and refunds leave the store after 30 days; a shop that does not count its
    // drawer again must still see the same expected cash. A new opening count starts afresh.
    void retentionLeavesTheExpectedCashAlone_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("expected");
        const QStringList sinceOpening { "cash 700 08:00 synced", "refund 50 08:30 synced", "set 10000 09:00 synced",
            "cash 2000 09:10 synced", "cash 300 09:20", "refund 300 09:30 synced", "refund 40 09:40",
            "in 500 09:50 synced" };
        QTest::newRow("since an opening count") << sinceOpening << 12460.0;
        const QStringList withoutOpening { "cash 700 08:00 synced", "refund 50 08:30 synced", "cash 300 09:20" };
        QTest::newRow("without an opening count") << withoutOpening << 950.0;
    }
    void retentionLeavesTheExpectedCashAlone()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, expected);
        ManualClock clock { msFromIso("2026-12-14T18:00:00.000Z") };
        QTemporaryDir dir;
        LocalStore store(dir.path(), "devav.db", clock, m_secrets);
        apply(store, steps);
        QCOMPARE(computeDrawerState(store).expected, expected);

        clock.advance(31 * 86'400'000LL);
        store.purge();
        store.addRefund({ { "uuid", "card-later" }, { "refundNo", 99 }, { "createdAt", clock.nowIso() },
            { "status", "pending" }, { "method", "card" }, { "total", 100 } });
        // The premise: no synced receipt or refund is left.
        const auto synced = [](const QJsonValue &record) { return record["status"].toString() == "synced"; };
        const QList<QJsonObject> receipts = store.listReceipts();
        const QJsonArray refunds = store.loadRefunds();
        QVERIFY(std::none_of(receipts.begin(), receipts.end(), synced));
        QVERIFY(std::none_of(refunds.begin(), refunds.end(), synced));
        QCOMPARE(computeDrawerState(store).expected, expected);

        store.addCashMove({ { "uuid", "recount" }, { "kind", "set" }, { "amount", 5000 }, { "userId", "7" },
            { "at", clock.nowIso() }, { "status", "pending" } });
        QCOMPARE(computeDrawerState(store).expected, 5000.0);
    }

    void amountEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("amount");

        // The drawer below expects 12 200.
        QTest::newRow("withdrawing exactly what is expected") << "out"
                                                              << "12200"
                                                              << "" << 12200.0;
        QTest::newRow("one tenge more") << "out"
                                        << "12201"
                                        << "drawerOutTooMuch" << 12201.0;
        QTest::newRow("rounded before the comparison") << "out"
                                                       << "12200.004"
                                                       << "" << 12200.0;
        QTest::newRow("deposit of zero") << "in"
                                         << "0"
                                         << "drawerAmountZero" << 0.0;
        QTest::newRow("deposit of nothing typed") << "in"
                                                  << ""
                                                  << "drawerAmountZero" << 0.0;
        QTest::newRow("deposit rounding to zero") << "in"
                                                  << "0.004"
                                                  << "drawerAmountZero" << 0.0;
        QTest::newRow("negative withdrawal") << "out"
                                             << "-5"
                                             << "drawerAmountZero" << 0.0;
        QTest::newRow("not a number") << "in"
                                      << "12a"
                                      << "drawerAmountZero" << 0.0;
        QTest::newRow("largest amount") << "in"
                                        << "100000000"
                                        << "" << 100000000.0;
        QTest::newRow("above the largest amount") << "in"
                                                  << "100000000.01"
                                                  << "drawerAmountTooBig" << 100000000.01;
        QTest::newRow("opening count of zero") << "set"
                                               << "0"
                                               << "" << 0.0;
        QTest::newRow("opening count left empty") << "set"
                                                  << ""
                                                  << "" << 0.0;
        QTest::newRow("opening count with a decimal comma") << "set"
                                                            << "1500,5"
                                                            << "" << 1500.5;
        QTest::newRow("negative opening count") << "set"
                                                << "-1"
                                                << "drawerAmountZero" << 0.0;
    }

    void amountEntry()
    {
        QTemporaryDir dir;
        LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
        apply(store, { "set 10000 09:00", "cash 2000 09:10", "in 500 09:20", "refund 300 09:30" });
        const DrawerState state = computeDrawerState(store);
        QCOMPARE(state.expected, 12200.0);

        QFETCH(QString, kind);
        QFETCH(QString, typed);
        const AmountCheck check = checkCashMoveAmount(kind, typed, state);
        QTEST(check.errorKey, "error");
        QTEST(check.amount, "amount");
    }

    void moveRecord()
    {
        const CashMove move = CashMove::make("in", 500.004, { { "id", 42 }, { "name", "Әсел" } }, m_clock);
        QCOMPARE(move.amount, 500.0);
        QCOMPARE(move.userId, QString("42"));
        QCOMPARE(move.at, m_clock.nowIso());
        QCOMPARE(move.status, QString("pending"));
        QCOMPARE(move.uuid.size(), 36);
        QCOMPARE(CashMove::fromJson(move.toJson()), move);
        QVERIFY(!move.toJson().contains("error"));
    }
};

QTEST_GUILESS_MAIN(TestCashDrawer)
#include "tst_cashdrawer.moc"
