// Tier lists, the default tier, the tint colours and prices with their fallbacks.
#include "catalog/pricetiers.h"

#include <QTest>

using namespace kassa;

namespace {

std::vector<PriceTier> demoTiers()
{
    return { { "retail", "Розница", true }, { "wholesale", "Опт", false }, { "dealer", "Дилер", false } };
}

CatalogItem priced(std::vector<TierPrice> prices)
{
    CatalogItem item;
    item.sellPrice = std::move(prices);
    return item;
}

} // namespace

class TestPriceTiers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultTier()
    {
        QCOMPARE(defaultTierCode(demoTiers()), QString("retail"));
        QCOMPARE(defaultTierCode({ { "a", "A", false }, { "b", "B", true } }), QString("b"));
        QCOMPARE(defaultTierCode({ { "a", "A", false }, { "b", "B", false } }), QString("a"));
        QCOMPARE(defaultTierCode({}), QString("retail"));
    }

    void sessionTiersFallBackToTheShop()
    {
        const std::vector<PriceTier> shop { { "shop", "Магазин", true } };
        QCOMPARE(sessionTiers({}, shop).front().code, QString("shop"));
        QCOMPARE(sessionTiers(demoTiers(), shop).size(), size_t(3));
        QCOMPARE(
            priceTiersFromJson(QJsonArray { QJsonObject { { "code", "x" }, { "name", "X" } }, 1 }).size(), size_t(1));
    }

    void colour_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fill"); // empty: no tint
        QTest::addColumn<QString>("dark");
        QTest::newRow("default tier") << "retail"
                                      << ""
                                      << "";
        QTest::newRow("wholesale violet") << "wholesale"
                                          << "#7c3aed"
                                          << "#c4b5fd";
        QTest::newRow("dealer teal") << "dealer"
                                     << "#0f766e"
                                     << "#5eead4";
        QTest::newRow("unknown code as the first") << "vip"
                                                   << "#7c3aed"
                                                   << "#c4b5fd";
        QTest::newRow("seventh repeats the first") << "t7"
                                                   << "#7c3aed"
                                                   << "#c4b5fd";
        QTest::newRow("sixth is slate") << "t6"
                                        << "#475569"
                                        << "#cbd5e1";
    }
    void colour()
    {
        QFETCH(QString, code);
        QFETCH(QString, fill);
        QFETCH(QString, dark);
        // The default tier is not first, and it never counts among the coloured ones.
        std::vector<PriceTier> tiers { { "wholesale", "Опт", false }, { "retail", "Розница", true },
            { "dealer", "Дилер", false } };
        for (int i = 3; i <= 7; ++i)
            tiers.push_back({ QStringLiteral("t%1").arg(i), QString(), false });
        const std::optional<TierColour> colour = tierColour(tiers, code);
        QCOMPARE(colour.has_value(), !fill.isEmpty());
        if (colour) {
            QCOMPARE(colour->fill, fill);
            QCOMPARE(colour->dark, dark);
        }
    }

    void name()
    {
        QCOMPARE(tierName(demoTiers(), "dealer"), QString("Дилер"));
        QCOMPARE(tierName(demoTiers(), "vip"), QString("vip"));
    }

    void price_data()
    {
        QTest::addColumn<std::vector<TierPrice>>("prices");
        QTest::addColumn<double>("dealerPrice");
        QTest::newRow("own tier") << std::vector<TierPrice> { { "retail", 100 }, { "dealer", 80.5 } } << 80.5;
        QTest::newRow("retail only") << std::vector<TierPrice> { { "retail", 100 } } << 100.0;
        QTest::newRow("wholesale only") << std::vector<TierPrice> { { "wholesale", 90 } } << 90.0;
        QTest::newRow("first of the list") << std::vector<TierPrice> { { "x", 7 }, { "y", 8 } } << 7.0;
        QTest::newRow("no prices") << std::vector<TierPrice> {} << 0.0;
    }
    void price()
    {
        QFETCH(std::vector<TierPrice>, prices);
        QFETCH(double, dealerPrice);
        QCOMPARE(priceFor(priced(prices), "dealer", "retail"), dealerPrice);
    }
};

QTEST_GUILESS_MAIN(TestPriceTiers)
#include "tst_pricetiers.moc"
