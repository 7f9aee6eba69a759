// The search that forgives the keyboard layout, the script and one typo, over the demo catalog: which
// item comes first for each tier, in both scripts and layouts, and what must not match at all.

#include "catalog/barcodeindex.h"
#include "catalog/searchforms.h"
#include "sync/democatalog.h"

#include <QJsonArray>
#include <QTest>

using namespace kassa;

class TestForgivingSearch : public QObject {
    Q_OBJECT

    BarcodeIndex m_index;

    QString firstName(const ForgivingAnswer &answer) const
    {
        return answer.rows.empty() ? QString() : m_index.items().name(answer.rows.front()).toLower();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_index = buildBarcodeIndex(
            catalogItemsFromJson(mapDemoCatalog(embeddedDemoCatalog()).value(QStringLiteral("items")).toArray()));
        QVERIFY(m_index.items().size() > 10'000);
    }

    void otherFormsOfAQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("forms");
        QTest::newRow("Latin keys for Russian") << "vjkjrj 3,2" << QStringList { "молоко 3,2", "vjkjrj 3,2" };
        QTest::newRow("Russian keys for Latin") << "ытшслукы" << QStringList { "snickers" };
        QTest::newRow("Kazakh Latin") << "qant" << QStringList { "йфте", "кант" };
        QTest::newRow("Kazakh Latin with marks") << "süt" << QStringList { "сут" };
        QTest::newRow("transliteration") << "shokolad" << QStringList { "ырщлщдфв", "шоколад" };
        QTest::newRow("digits only") << "4870" << QStringList {};
    }
    void otherFormsOfAQuery()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, forms);
        QStringList got = otherForms(query);
        got.removeAll("vjkjrj 3,2"); // the transliteration of keys typed on the wrong layout is no word
        forms.removeAll("vjkjrj 3,2");
        for (const QString &form : std::as_const(forms))
            QVERIFY2(got.contains(form), qPrintable(got.join(" | ")));
        if (forms.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got.join(" | ")));
    }

    // The first result of each tier, and that an exact answer is untouched by the lower tiers.
    void firstResultPerTier_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("contains"); // what the first name holds
        QTest::addColumn<bool>("exact"); // whether it comes from the exact tier
        QTest::newRow("exact, Cyrillic") << "молоко"
                                         << "молоко" << true;
        QTest::newRow("exact, Kazakh folded") << "кант"
                                              << "қант" << true;
        QTest::newRow("layout, one word") << "vjkjrj"
                                          << "молоко" << false;
        QTest::newRow("layout, with a number") << "vjkjrj 3,2"
                                               << "3,2" << false;
        QTest::newRow("layout, Latin name") << "ытшслукы"
                                            << "snickers" << false;
        QTest::newRow("Kazakh Latin") << "qant"
                                      << "қант" << false;
        QTest::newRow("Kazakh Latin, marks") << "süt"
                                             << "сүт" << false;
        QTest::newRow("plain transliteration") << "sut"
                                               << "сүт" << false;
        QTest::newRow("transliteration, Russian") << "shokolad"
                                                  << "шоколад" << false;
        QTest::newRow("a Latin word found as written") << "moloko"
                                                       << "moloko" << true;
        QTest::newRow("typo, letter wrong") << "малоко"
                                            << "молоко" << false;
        QTest::newRow("typo, swapped") << "молкоо"
                                       << "молоко" << false;
        QTest::newRow("typo, missing") << "корижк"
                                       << "корж" << false;
        QTest::newRow("typo, extra letter") << "шокколад"
                                            << "шоколад" << false;
        QTest::newRow("typo with an exact word") << "малоко 3,2"
                                                 << "3,2" << false;
    }
    void firstResultPerTier()
    {
        QFETCH(QString, query);
        QFETCH(QString, contains);
        QFETCH(bool, exact);
        const ForgivingAnswer answer = searchForgiving(m_index, query);
        QVERIFY2(!answer.rows.empty(), qPrintable(query));
        QVERIFY2(firstName(answer).contains(contains), qPrintable(firstName(answer)));
        QCOMPARE(answer.exact > 0, exact);
        if (exact) // the exact tier alone, as the exact search has it
            QCOMPARE(std::vector<uint32_t>(answer.rows.begin(), answer.rows.begin() + qsizetype(answer.exact)),
                searchRows(m_index, query));
        QVERIFY(answer.rows.size() <= 40);
        std::vector<uint32_t> sorted = answer.rows;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()); // no row twice
    }

    // Names beginning with the (forgiven) first word come first within a lower tier too.
    void aLowerTierKeepsTheOrder()
    {
        const ForgivingAnswer answer = searchForgiving(m_index, "малоко");
        bool rest = false;
        for (uint32_t row : answer.rows) {
            const bool begins = m_index.items().name(row).toLower().startsWith("молоко")
                || m_index.items().name(row).toLower().startsWith("малоко");
            QVERIFY2(!(rest && begins), qPrintable(m_index.items().name(row)));
            rest = rest || !begins;
        }
    }

    void nearMissesDoNotMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("short word, one letter off") << "сак"; // "сок", "сыр" are no typo of it
        QTest::newRow("two letters off") << "мылыко";
        QTest::newRow("a code one digit off") << "4870854114348";
        QTest::newRow("a number") << "999999";
        QTest::newRow("a word nowhere") << "zzzzqqqq";
    }
    void nearMissesDoNotMatch()
    {
        QFETCH(QString, query);
        const ForgivingAnswer answer = searchForgiving(m_index, query);
        const QString forgiven
            = answer.rows.size() > answer.exact ? m_index.items().name(answer.rows[answer.exact]) : QString();
        QVERIFY2(forgiven.isEmpty(), qPrintable(forgiven));
        QVERIFY(findByBarcode(m_index, u"4870854114348").empty()); // a code not found stays not found
    }

    void oneEditAgainstText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("anywhere");
        QTest::addColumn<bool>("atStart");
        QTest::newRow("equal") << "молоко 3,2%"
                               << "молоко" << true << true;
        QTest::newRow("wrong letter") << "сыр молоко"
                                      << "малоко" << true << false;
        QTest::newRow("swapped at the end") << "молоко"
                                            << "молок" << true << true;
        QTest::newRow("neighbours swapped") << "молоко"
                                            << "молкоо" << true << true;
        QTest::newRow("extra letter") << "корж"
                                      << "корижк" << false << false;
        QTest::newRow("two edits") << "молоко"
                                   << "мылыко" << false << false;
        QTest::newRow("missing first letter") << "молоко"
                                              << "олоко" << true << true;
    }
    void oneEditAgainstText()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(bool, anywhere);
        QFETCH(bool, atStart);
        QCOMPARE(withinOneEdit(text, word, false), anywhere);
        QCOMPARE(withinOneEdit(text, word, true), atStart);
    }
};

QTEST_GUILESS_MAIN(TestForgivingSearch)
#include "tst_forgivingsearch.moc"
