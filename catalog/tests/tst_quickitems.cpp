// The quick items picker: sections resolved against the catalog, picking one item at once, a
// selection across sections in the order made, its badges, count and sum.
#include "catalog/pricetiers.h"
#include "catalog/quickitems.h"
#include "core/money/money.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace kassa;

namespace {

CatalogItem item(const QString &id, double retail, double wholesale)
{
    CatalogItem i;
    i.id = id;
    i.name = QStringLiteral("Товар ") + id;
    i.sellPrice = { { "retail", retail }, { "wholesale", wholesale } };
    return i;
}

} // namespace

class TestQuickItems : public QObject {
    Q_OBJECT

    BarcodeIndex m_index;
    std::vector<QuickSection> m_sections;

    QuickItems *makeModel(const QString &tier = "wholesale")
    {
        auto *model = new QuickItems(this);
        new QAbstractItemModelTester(model->sections(), QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        new QAbstractItemModelTester(model->tiles(), QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        model->open(m_sections, m_index, [tier](const CatalogItem &i) { return priceFor(i, tier, "retail"); });
        return model;
    }
    static QVariant section(QuickItems *m, int row, int role) { return m->sections()->index(row, 0).data(role); }
    static QVariant tile(QuickItems *m, int row, int role) { return m->tiles()->index(row, 0).data(role); }

private Q_SLOTS:
    void init()
    {
        m_index = buildBarcodeIndex(
            CatalogItems::of({ item("a", 100, 90.1), item("b", 200, 180.2), item("c", 300, 270.3) }));
        m_sections = quickSectionsFromJson(QJsonArray {
            QJsonObject { { "_id", "s1" }, { "name", "Хлеб" }, { "itemIds", QJsonArray { "a", "gone", "b" } } },
            QJsonObject { { "_id", "s2" }, { "name", "Пусто" }, { "itemIds", QJsonArray { "gone" } } },
            QJsonObject { { "_id", "s3" }, { "name", "Молоко" }, { "itemIds", QJsonArray { "c", "a" } } },
            QJsonObject { { "_id", "s4" }, { "name", "Без списка" } },
        });
    }

    void sectionsKeepOnlyKnownItems()
    {
        QuickItems *m = makeModel();
        QVERIFY(!m->empty());
        QCOMPARE(m->sections()->rowCount(), 2);
        QCOMPARE(section(m, 0, QuickSectionList::NameRole).toString(), QString("Хлеб"));
        QCOMPARE(section(m, 0, QuickSectionList::CountRole).toInt(), 2);
        QCOMPARE(section(m, 1, QuickSectionList::NameRole).toString(), QString("Молоко"));
        QCOMPARE(m->tiles()->rowCount(), 0);

        m->openSection(1);
        QCOMPARE(m->currentSectionName(), QString("Молоко"));
        QCOMPARE(m->tiles()->rowCount(), 2);
        QCOMPARE(tile(m, 0, QuickTileList::ItemIdRole).toString(), QString("c"));
        QCOMPARE(tile(m, 0, QuickTileList::PriceRole).toString(), formatMoney(270.3));
        m->back();
        QCOMPARE(m->currentSection(), -1);
        QCOMPARE(m->tiles()->rowCount(), 0);
    }

    void noSectionLeftIsEmpty()
    {
        m_sections.erase(m_sections.begin());
        m_sections.erase(m_sections.begin() + 1);
        QVERIFY(makeModel()->empty());
        m_sections.clear();
        QVERIFY(makeModel()->empty());
    }

    void pressWithoutSelectionPicksAtOnce()
    {
        QuickItems *m = makeModel();
        QSignalSpy chosen(m, &QuickItems::chosen);
        m->openSection(0);
        m->press(1);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toStringList(), QStringList { "b" });
        QCOMPARE(m->selectedCount(), 0);
    }

    void selectionSpansSectionsInTheOrderMade()
    {
        QuickItems *m = makeModel();
        QSignalSpy chosen(m, &QuickItems::chosen);
        m->openSection(0);
        m->toggle(1); // b by its check button
        m->press(0); // a: a selection exists, so the press toggles
        QCOMPARE(chosen.size(), 0);
        QVERIFY(tile(m, 0, QuickTileList::SelectedRole).toBool());
        m->back();
        QCOMPARE(section(m, 0, QuickSectionList::SelectedRole).toInt(), 2);
        QCOMPARE(section(m, 1, QuickSectionList::SelectedRole).toInt(), 1); // a is in both
        m->openSection(1);
        m->press(0); // c
        m->press(1); // a again: off
        QCOMPARE(m->selectedCount(), 2);
        QCOMPARE(m->selectedSum(), 450.5); // 180.2 + 270.3 at the wholesale tier
        QCOMPARE(m->selectedSumText(), formatMoney(450.5));

        m->addSelected();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toStringList(), (QStringList { "b", "c" }));
    }

    void clearEmptiesTheSelection()
    {
        QuickItems *m = makeModel("retail");
        QSignalSpy chosen(m, &QuickItems::chosen);
        m->openSection(0);
        m->toggle(0);
        QCOMPARE(m->selectedSum(), 100.0);
        m->clear();
        QCOMPARE(m->selectedCount(), 0);
        QCOMPARE(m->selectedSum(), 0.0);
        QCOMPARE(section(m, 0, QuickSectionList::SelectedRole).toInt(), 0);
        m->addSelected(); // nothing to add
        m->toggle(7); // no such tile
        QCOMPARE(chosen.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQuickItems)
#include "tst_quickitems.moc"
