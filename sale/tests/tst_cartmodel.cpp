/*
 * Drives CartModel through scans, quantity steps, typed prices, removals and tier changes, and
 * compares the resulting lines, subtotal and signals. Each test builds its own Fixture, so no cart
 * state passes from one to the next. The table tests take their rows from the slot of the same
 * name ending in _data. Many checks read the cart through summary(), which turns each line into
 * one short text.
 */
#include "catalog/catalogitem.h"
#include "core/testsupport/exactmoney.h"
#include "sale/cartmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <map>

using namespace kassa;

namespace {

// A small catalog: piece goods a and b with a retail and a wholesale price, a weighed item w, and
// c that has a retail price only.
struct Fixture {
    std::map<QString, CatalogItem> items;
    CartModel cart;
    // Watches the cart during every test and reports a failure when the model's row signals and
    // its contents disagree. Declared after cart, so it is built after it and destroyed before it.
    QAbstractItemModelTester tester { &cart };

    Fixture()
    {
        add("a", "Хлеб", "", { { "retail", 100 }, { "opt", 90 } });
        add("b", "Молоко", "шт", { { "retail", 450 }, { "opt", 400 } });
        add("w", "Қант", "кг", { { "retail", 250 }, { "opt", 230 } });
        add("c", "Соль", "", { { "retail", 60 } });
    }
    void add(const QString &id, const QString &name, const QString &unit, std::vector<TierPrice> prices)
    {
        CatalogItem item;
        item.id = id;
        item.name = name;
        item.unit = unit;
        item.sellPrice = std::move(prices);
        items[id] = item;
    }
    bool scan(const QString &id, double qty = 1, const QString &tier = "retail")
    {
        // at() throws for an id outside the map, so a misspelt id fails the test instead of
        // scanning an empty item. The last argument is the default tier, used when the item has no
        // price in the wanted one.
        return cart.addItems({ items.at(id) }, qty, tier, "retail");
    }
    // The cart makes the keys itself, so tests look them up by row. A key must be read again after
    // lines move, because the row then belongs to another line.
    QString keyAt(int row) const { return cart.lines().at(static_cast<size_t>(row)).key; }
    // "itemId qty price", " m" when the price was typed by hand; a universal line shows its name.
    QStringList summary() const
    {
        // Whole numbers are written without decimals: quantity 3 at price 100 reads "a 3 100", and
        // 1.5 stays "1.5".
        QStringList out;
        for (const CartLine &l : cart.lines())
            out << QStringLiteral("%1 %2 %3%4")
                       .arg(l.isUniversal() ? l.name : l.itemId)
                       .arg(l.qty)
                       .arg(l.price)
                       .arg(l.priceManual ? " m" : "");
        return out;
    }
};

} // namespace

class TestCartModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each step: an item id with an optional "*qty" (a scan), "price N=P" (price typed for row N, from 1)
    // or "tier T" (the active tier for the following scans).
    void mergeRules_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("same piece item three times") << QStringList { "a", "a", "a" } << QStringList { "a 3 100" };
        QTest::newRow("other items append in order")
            << QStringList { "a", "b", "a" } << QStringList { "a 2 100", "b 1 450" };
        QTest::newRow("weight label adds its weight")
            << QStringList { "w*0.75", "w*0.75" } << QStringList { "w 1.5 250" };
        // A typed price closes its line to scans: the second a opens a new line, and the third
        // joins that new line, not the first one.
        QTest::newRow("hand-priced line takes no more scans")
            << QStringList { "a", "price 1=80", "a", "a" } << QStringList { "a 1 80 m", "a 2 100" };
        QTest::newRow("new line after a hand price is at the tier price")
            << QStringList { "a", "price 1=80", "tier opt", "a" } << QStringList { "a 1 80 m", "a 1 90" };
        // A merge adds quantity only. The line keeps the 100 it was opened with, although a costs
        // 90 in the tier active at the second scan.
        QTest::newRow("merged line keeps its price when the tier changed")
            << QStringList { "a", "tier opt", "a" } << QStringList { "a 2 100" };
        QTest::newRow("missing tier price falls back to the default tier")
            << QStringList { "tier opt", "c" } << QStringList { "c 1 60" };
        // The sum is rounded, not its parts: 0.3334 + 0.3334 = 0.6668 gives 0.667, while rounding
        // each scan first would give 0.666.
        QTest::newRow("merged quantity is kept to 3 decimals")
            << QStringList { "w*0.3334", "w*0.3334" } << QStringList { "w 0.667 250" };
    }
    void mergeRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        Fixture f;
        QString tier = "retail";
        for (const QString &step : steps) {
            if (step.startsWith("tier ")) {
                // The tier holds for the scans after this step; lines already in the cart are not
                // repriced by it.
                tier = step.mid(5);
            } else if (step.startsWith("price ")) {
                const QStringList parts = step.mid(6).split('=');
                // Rows in a step count from 1 and keyAt() counts from 0: "price 1=80" sets 80 on
                // row 0.
                QVERIFY(f.cart.setPrice(f.keyAt(parts[0].toInt() - 1), parts[1].toDouble()));
            } else {
                const QStringList parts = step.split('*');
                // "w*0.75" scans w with quantity 0.75; a step without "*" scans one.
                QVERIFY(f.scan(parts[0], parts.size() > 1 ? parts[1].toDouble() : 1, tier));
            }
        }
        QCOMPARE(f.summary(), lines);
    }

    void addingSelectsScrollsAndHidesTheBanner()
    {
        Fixture f;
        QSignalSpy scroll(&f.cart, &CartModel::scrollToRow);
        QSignalSpy added(&f.cart, &CartModel::linesAdded);
        QSignalSpy selected(&f.cart, &CartModel::selectedKeyChanged);
        QSignalSpy count(&f.cart, &CartModel::countChanged);
        // The second a joins the line the first one opened, so three items make two lines and row
        // 0 is the one touched last. The whole batch gives one signal of each kind, not one per
        // item.
        QVERIFY(f.cart.addItems({ f.items.at("a"), f.items.at("b"), f.items.at("a") }, 1, "retail", "retail"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(count.size(), 1);
        QCOMPARE(f.summary(), QStringList({ "a 2 100", "b 1 450" }));
        QCOMPARE(f.cart.selectedKey(), f.keyAt(0)); // the last touched line
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.at(0).at(0).toInt(), 0);
        QCOMPARE(added.size(), 1);
        QVERIFY(f.cart.data(f.cart.index(0), CartModel::SelectedRole).toBool());
        QVERIFY(!f.cart.data(f.cart.index(1), CartModel::SelectedRole).toBool());

        QVERIFY(f.cart.addUniversalLine("Пакет", 15.5, 2.5, "шт"));
        // The price given for a universal line does not count as typed by hand, so no " m" follows
        // it.
        QCOMPARE(f.summary().last(), QString("Пакет 2.5 15.5"));
        QCOMPARE(f.cart.selectedKey(), f.keyAt(2));
        QCOMPARE(scroll.last().at(0).toInt(), 2);
        QCOMPARE(added.size(), 2);
        QVERIFY(f.cart.data(f.cart.index(2), CartModel::UniversalRole).toBool());

        // A second universal line with the same name is never merged.
        QVERIFY(f.cart.addUniversalLine("Пакет", 15.5, 1, "шт"));
        QCOMPARE(f.cart.count(), 4);

        // Nothing to add, or a quantity that is no quantity: no line, no signal.
        QVERIFY(!f.cart.addItems({}, 1, "retail", "retail"));
        QVERIFY(!f.scan("a", 0));
        QVERIFY(!f.scan("a", -1));
        QVERIFY(!f.cart.addUniversalLine("x", 1, 0, "шт"));
        QCOMPARE(f.cart.count(), 4);
        // Three adds succeeded in this test, one batch and two universal lines; the four refused
        // calls emitted nothing.
        QCOMPARE(added.size(), 3);
    }

    void lineUnitAndTexts()
    {
        Fixture f;
        f.scan("a"); // no unit: pieces
        f.scan("w", 1.5);
        QCOMPARE(f.cart.lines()[0].unit, QString("шт"));
        QCOMPARE(f.cart.lines()[1].unit, QString("кг"));
        const QModelIndex w = f.cart.index(1);
        QCOMPARE(f.cart.data(w, CartModel::NumberRole).toInt(), 2);
        QCOMPARE(f.cart.data(w, CartModel::QtyTextRole).toString(), QString("1,5"));
        QCOMPARE(f.cart.data(w, CartModel::SumRole).toDouble(), 375.0);
        QCOMPARE(f.cart.data(w, CartModel::SumTextRole).toString(), QString("375"));
    }

    void step_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("after");
        // 1.235 + 1 = 2.235 becomes 2.24: a step rounds to 2 decimals, while scans and setQty()
        // keep 3.
        QTest::newRow("weight keeps 2 decimals") << 1.235 << 1 << true << 2.24;
        QTest::newRow("plus on a light weight") << 0.35 << 1 << true << 1.35;
        QTest::newRow("minus below 1 refused") << 0.35 << -1 << false << 0.35;
        // Minus needs a quantity above 1, so a step cannot bring a line to zero or below; from 1.5
        // it may still go down to 0.5.
        QTest::newRow("minus at exactly 1 refused") << 1.0 << -1 << false << 1.0;
        QTest::newRow("minus from 2") << 2.0 << -1 << true << 1.0;
        QTest::newRow("minus from 1.5 leaves a fraction") << 1.5 << -1 << true << 0.5;
        // The upper limit of 100000 belongs to setQty(); stepping goes past it.
        QTest::newRow("plus has no limit of its own") << 100000.0 << 1 << true << 100001.0;
    }
    void step()
    {
        QFETCH(double, qty);
        QFETCH(int, direction);
        QFETCH(bool, accepted);
        QFETCH(double, after);
        Fixture f;
        f.scan("w", qty);
        f.scan("b"); // selected now
        QSignalSpy scroll(&f.cart, &CartModel::scrollToRow);
        const QString key = f.keyAt(0);
        // The role must agree with what stepQty() accepts for minus, as a view relying on it would
        // otherwise offer a step that is refused.
        QCOMPARE(f.cart.data(f.cart.index(0), CartModel::CanDecreaseRole).toBool(), qty > 1);
        QCOMPARE(f.cart.stepQty(key, direction), accepted);
        QCOMPARE_EXACT(f.cart.lines()[0].qty, after);
        // An accepted step selects its line; a refused one leaves the selection on b, which was
        // scanned last. Neither scrolls the list.
        QCOMPARE(f.cart.selectedKey(), accepted ? key : f.keyAt(1));
        QCOMPARE(scroll.size(), 0);
        QCOMPARE(f.cart.data(f.cart.index(0), CartModel::CanDecreaseRole).toBool(), after > 1);
    }

    void setQtyLimits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("stored");
        QTest::newRow("upper limit accepted") << 100000.0 << true << 100000.0;
        // A refused value is not cut down to the limit: the line keeps its earlier 3.
        QTest::newRow("just above refused") << 100000.001 << false << 3.0;
        QTest::newRow("zero refused") << 0.0 << false << 3.0;
        QTest::newRow("negative refused") << -2.0 << false << 3.0;
        // NaN compares false with every number, so a check such as "value <= 0" alone would let it
        // through.
        QTest::newRow("not a number refused") << qQNaN() << false << 3.0;
        QTest::newRow("stored to 3 decimals") << 1.2344 << true << 1.234;
    }
    void setQtyLimits()
    {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        QFETCH(double, stored);
        Fixture f;
        f.scan("w", 3);
        f.scan("a");
        const QString selected = f.cart.selectedKey();
        QCOMPARE(f.cart.setQty(f.keyAt(0), value), accepted);
        QCOMPARE_EXACT(f.cart.lines()[0].qty, stored);
        // Unlike stepping, typing a quantity does not move the selection: it stays on a although
        // the changed line is w.
        QCOMPARE(f.cart.selectedKey(), selected);
    }

    void setPrice_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("price");
        QTest::newRow("rounded to money") << 99.999 << true << 100.0;
        // Zero is a valid price, unlike a zero quantity; only a price below it is refused, and
        // then the line stays at 450.
        QTest::newRow("zero accepted") << 0.0 << true << 0.0;
        QTest::newRow("negative refused") << -1.0 << false << 450.0;
    }
    void setPrice()
    {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        QFETCH(double, price);
        Fixture f;
        f.scan("b");
        QCOMPARE(f.cart.setPrice(f.keyAt(0), value), accepted);
        QCOMPARE_EXACT(f.cart.lines()[0].price, price);
        // A refused price must not set the flag either, since a line marked as hand-priced takes
        // no more scans.
        QCOMPARE(f.cart.lines()[0].priceManual, accepted);
        QCOMPARE(f.cart.data(f.cart.index(0), CartModel::PriceManualRole).toBool(), accepted);
    }

    // Remove by the rows given (from 1, in the cart as it is then), then undo the removals in the
    // order given (indexes into the removals).
    void undoPositions_data()
    {
        QTest::addColumn<QList<int>>("remove");
        QTest::addColumn<QList<int>>("undo");
        QTest::addColumn<QString>("after");
        QTest::newRow("second of three comes back second") << QList<int> { 2 } << QList<int> { 0 } << "abc";
        // Removing row 1 twice takes a and then b, which has moved up, and leaves c. Undoing the
        // first removal puts a back at the top: "ac".
        QTest::newRow("earlier removal of the first goes back to the top")
            << QList<int> { 1, 1 } << QList<int> { 0 } << "ac";
        // b returns to the top of "c" and then a above it, which restores "abc".
        QTest::newRow("both removals undone, latest first") << QList<int> { 1, 1 } << QList<int> { 1, 0 } << "abc";
        // Both lines were first in the cart when removed, so the one undone last ends on top: a
        // gives "ac", then b gives "bac".
        QTest::newRow("both removals undone, earliest first") << QList<int> { 1, 1 } << QList<int> { 0, 1 } << "bac";
        QTest::newRow("a second undo does nothing") << QList<int> { 3 } << QList<int> { 0, 0 } << "abc";
        // c was third, but only b is left when it comes back, so its old position is past the end
        // and it is appended.
        QTest::newRow("last line into a shorter cart goes to the end")
            << QList<int> { 3, 1 } << QList<int> { 0 } << "bc";
    }
    void undoPositions()
    {
        QFETCH(QList<int>, remove);
        QFETCH(QList<int>, undo);
        QFETCH(QString, after);
        Fixture f;
        f.cart.addItems({ f.items.at("a"), f.items.at("b"), f.items.at("c") }, 1, "retail", "retail");
        std::vector<CartModel::RemovedLine> removed;
        for (int row : remove) {
            // The key is looked up in the cart as it is now, after the earlier removals of this
            // loop.
            auto r = f.cart.removeLine(f.keyAt(row - 1));
            QVERIFY(r);
            removed.push_back(*r);
        }
        QList<bool> results;
        for (int i : undo)
            results << f.cart.undoRemove(removed[static_cast<size_t>(i)]);
        QVERIFY(results.first());
        // Two equal indexes undo the same removal twice; the second try must report false and add
        // no duplicate line.
        if (undo.size() == 2 && undo[0] == undo[1])
            QVERIFY(!results.last());
        QString ids;
        for (const CartLine &l : f.cart.lines())
            ids += l.itemId;
        QCOMPARE(ids, after);
        // The numbers shown must run 1, 2, 3 without gaps after removals and undos.
        for (int row = 0; row < f.cart.count(); ++row)
            QCOMPARE(f.cart.data(f.cart.index(row), CartModel::NumberRole).toInt(), row + 1);
    }

    void removeUnknownKeyChangesNothing()
    {
        Fixture f;
        f.scan("a");
        QVERIFY(!f.cart.removeLine("no-such-key"));
        QCOMPARE(f.cart.count(), 1);
    }

    void repriceForTier()
    {
        Fixture f;
        f.scan("a");
        f.scan("b");
        QVERIFY(f.cart.setPrice(f.keyAt(1), 420));
        f.cart.addUniversalLine("Пакет", 20, 1, "шт");
        f.scan("c");
        f.scan("w", 2);
        f.items.erase("w"); // left the catalog
        QSignalSpy subtotal(&f.cart, &CartModel::subtotalChanged);
        const auto lookup = [&f](const QString &id) -> std::optional<CatalogItem> {
            const auto it = f.items.find(id);
            return it == f.items.end() ? std::nullopt : std::optional(it->second);
        };
        f.cart.repriceForTier("opt", "retail", lookup);
        // Only a moves to its "opt" price. b keeps its typed 420, the universal line has no
        // catalog item, c has no "opt" price and falls back to 60, and w is no longer found by the
        // lookup, so it keeps 250.
        QCOMPARE(f.summary(), QStringList({ "a 1 90", "b 1 420 m", "Пакет 1 20", "c 1 60", "w 2 250" }));
        // One signal for the whole repricing, not one per line.
        QCOMPARE(subtotal.size(), 1);
        QCOMPARE(f.cart.subtotal(), 90 + 420 + 20 + 60 + 500.0);
        f.cart.repriceForTier("retail", "retail", lookup);
        QCOMPARE(f.summary().first(), QString("a 1 100"));
    }

    void subtotalRoundsTheSumOfLineSums()
    {
        Fixture f;
        QSignalSpy subtotal(&f.cart, &CartModel::subtotalChanged);
        f.cart.addUniversalLine("x", 0.1, 1, "шт");
        f.cart.addUniversalLine("y", 0.2, 1, "шт");
        QCOMPARE_EXACT(f.cart.subtotal(), 0.3); // 0.1 + 0.2 is not 0.3 in binary
        f.cart.addUniversalLine("z", 33.333, 3, "шт"); // line sum 100
        // 33.333 × 3 = 99.999 comes to 100. Rounding the price to 33.33 first would give 99.99 and
        // a subtotal of 100.29.
        QCOMPARE_EXACT(f.cart.subtotal(), 100.3);
        QCOMPARE(subtotal.size(), 3);
        f.cart.clear();
        QCOMPARE(f.cart.subtotal(), 0.0);
        QCOMPARE(f.cart.count(), 0);
        QVERIFY(f.cart.selectedKey().isEmpty());
    }

    void setLinesRestoresAHeldSale()
    {
        Fixture f;
        f.scan("a");
        QSignalSpy added(&f.cart, &CartModel::linesAdded);
        // The values run key, item id, name, unit, price, quantity, hand-priced. The last one is
        // false, so the restored line still takes scans.
        CartLine held { "k1", "b", "Молоко", "шт", 400, 2, false };
        f.cart.setLines({ held });
        QCOMPARE(f.summary(), QStringList({ "b 2 400" }));
        QVERIFY(f.cart.selectedKey().isEmpty());
        QCOMPARE(f.cart.subtotal(), 800.0);
        // Restoring lines counts as adding them: the signal comes once although nothing was
        // scanned.
        QCOMPARE(added.size(), 1);
        f.scan("b"); // joins the restored line, at its held price
        QCOMPARE(f.summary(), QStringList({ "b 3 400" }));
    }
};

// Runs on a core application without a GUI. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCartModel)
#include "tst_cartmodel.moc"
