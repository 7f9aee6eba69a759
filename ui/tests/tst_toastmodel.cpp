/*
 * Checks the toast list with a clock that moves only when a test advances it, so lifetimes are
 * tested to the millisecond without waiting. Each test builds its own clock and model, shows
 * toasts, moves the time and looks at the rows left, oldest first. In the first two tests a model
 * tester also watches the signals for added and removed rows.
 */
#include "core/time/clock.h"
#include "ui/widgets/toastmodel.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QTest>

using namespace kassa;

class TestToastModel : public QObject {
    Q_OBJECT

    static QStringList texts(const ToastModel &model)
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.data(model.index(i), ToastModel::TextRole).toString();
        return out;
    }

private Q_SLOTS:
    void keepsTheNewestThree()
    {
        ManualClock clock;
        ToastModel model(clock);
        QAbstractItemModelTester tester(&model);
        for (const char *text : { "a", "b", "c", "d" })
            model.show(text);
        QCOMPARE(texts(model), QStringList({ "b", "c", "d" }));
    }

    void lifetimesByKindAndAction()
    {
        ManualClock clock;
        ToastModel model(clock);
        QAbstractItemModelTester tester(&model);
        // Lifetimes are 2500 ms for plain information, 4000 for an error and 6000 for a toast with
        // an action. The steps add up to 2499, 2500, 4000 and 6000.
        model.show("info", "info");
        model.show("error", "error");
        model.show("undo", "info", "Отменить", [] {});
        clock.advance(2499);
        QCOMPARE(model.rowCount(), 3);
        clock.advance(1);
        QCOMPARE(texts(model), QStringList({ "error", "undo" }));
        clock.advance(1500);
        QCOMPARE(texts(model), QStringList({ "undo" }));
        clock.advance(2000);
        QCOMPARE(model.rowCount(), 0);
    }

    void actionRunsOnceAndRemovesTheToast()
    {
        ManualClock clock;
        ToastModel model(clock);
        int runs = 0;
        const double id = model.show("Удалено: Хлеб", "info", "Отменить", [&runs] { ++runs; });
        model.runAction(id);
        // The second call meets an id that is already gone and must do nothing.
        model.runAction(id);
        QCOMPARE(runs, 1);
        QCOMPARE(model.rowCount(), 0);
        clock.advance(10'000); // its timer finds nothing to remove
        QCOMPARE(model.rowCount(), 0);
    }

    // An action or a timer finds its toast by id: two toasts of one millisecond must not share one.
    void idsAreUniqueWithinOneMillisecond()
    {
        ManualClock clock;
        ToastModel model(clock);
        QSet<double> ids;
        for (int i = 0; i < 5000; ++i)
            ids.insert(model.show(QString::number(i)));
        QCOMPARE(ids.size(), 5000);
        // Ids given out within one millisecond must not run into those of the next.
        clock.advance(1);
        QVERIFY(!ids.contains(model.show("later")));
    }
};

QTEST_GUILESS_MAIN(TestToastModel)
#include "tst_toastmodel.moc"
