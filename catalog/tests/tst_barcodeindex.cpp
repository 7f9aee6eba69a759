// The barcode index against the rules it serves: code look-ups with their fallbacks, scale labels,
// and the name search compared with a plain walk over the catalog.
#include "catalog/barcodeindex.h"
#include "catalog/normalize.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kassa;

namespace {

CatalogItem item(const QString &id, const QString &name, const QStringList &barcodes = {}, int plu = 0)
{
    CatalogItem i;
    i.id = id;
    i.name = name;
    i.barcodes = barcodes;
    i.weightPlu = plu;
    return i;
}

BarcodeIndex indexOf(const std::vector<CatalogItem> &items)
{
    return buildBarcodeIndex(CatalogItems::of(items));
}

QStringList ids(const ItemList &items)
{
    QStringList out;
    for (const CatalogItem &i : items)
        out.append(i.id);
    return out;
}

// A 13-digit label: prefix, PLU and weight written to their field widths, with the check digit.
QString label(const QString &prefix, int plu, int weight, int checkDelta = 0)
{
    const QString twelve = prefix + QStringLiteral("%1").arg(plu, 5, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(weight, 5, 10, QLatin1Char('0'));
    return twelve + QString::number((ean13CheckDigit(twelve) + checkDelta) % 10);
}

// The search as its rules say it, one name at a time.
QStringList referenceSearch(const std::vector<CatalogItem> &items, const QString &query, int limit)
{
    const QString q = normalizeSearch(query.trimmed());
    if (q.isEmpty())
        return {};
    const QStringList tokens = q.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const bool digits = q.size() >= 3 && QRegularExpression(QStringLiteral("^[0-9]+$")).match(q).hasMatch();
    QStringList first;
    QStringList second;
    for (const CatalogItem &item : items) {
        const QString name = normalizeSearch(item.name);
        bool match = std::all_of(tokens.begin(), tokens.end(), [&](const QString &t) { return name.contains(t); });
        if (!match && digits)
            match = std::any_of(
                item.barcodes.begin(), item.barcodes.end(), [&](const QString &c) { return c.contains(q); });
        if (!match)
            continue;
        (name.startsWith(tokens.first()) ? first : second).append(item.id);
        if (first.size() == limit)
            break;
    }
    return (first + second).mid(0, limit);
}

} // namespace

class TestBarcodeIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findByBarcode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("shared code in catalog order, listed once per item") << "4870001" << QStringList { "a", "c" };
        QTest::newRow("stored with spaces") << "4870002" << QStringList { "b" };
        QTest::newRow("scanned with spaces") << "  4870002\t" << QStringList { "b" };
        QTest::newRow("12 digits find the 0-prefixed 13") << "123456789012" << QStringList { "upc" };
        QTest::newRow("13 digits with 0 find the 12") << "0999999999999" << QStringList { "short" };
        QTest::newRow("13 digits starting 1 never shortened") << "1999999999999" << QStringList {};
        QTest::newRow("exact 13 wins over the 12-digit form") << "0111111111111" << QStringList { "exact13" };
        QTest::newRow("exact 12 wins over the 13-digit form") << "111111111111" << QStringList { "exact12" };
        QTest::newRow("unknown") << "42" << QStringList {};
        QTest::newRow("blank") << "   " << QStringList {};
    }
    void findByBarcode()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        const BarcodeIndex index = indexOf({
            item("a", "A", { "4870001", "4870001" }),
            item("b", "B", { " 4870002 ", "" }),
            item("c", "C", { "4870001" }),
            item("upc", "U", { "0123456789012" }),
            item("short", "S", { "999999999999" }),
            item("exact13", "E13", { "0111111111111" }),
            item("exact12", "E12", { "111111111111" }),
        });
        QCOMPARE(ids(kassa::findByBarcode(index, code)), found);
    }

    void parseScalePrefixes_data()
    {
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<QStringList>("prefixes");
        QStringList twenties;
        for (int i = 20; i <= 29; ++i)
            twenties.append(QString::number(i));
        QTest::newRow("missing") << std::optional<QString>() << twenties;
        QTest::newRow("list and range") << std::optional<QString>("21,23-24") << QStringList { "21", "23", "24" };
        QTest::newRow("single digit padded") << std::optional<QString>("2") << QStringList { "02" };
        QTest::newRow("empty gives 00") << std::optional<QString>("") << QStringList { "00" };
        QTest::newRow("trailing comma adds 00") << std::optional<QString>("21,") << QStringList { "00", "21" };
        QTest::newRow("spaces around numbers") << std::optional<QString>(" 21 - 22 ") << QStringList { "21", "22" };
        QTest::newRow("reversed range adds nothing") << std::optional<QString>("29-20") << QStringList {};
        QTest::newRow("fraction first adds nothing") << std::optional<QString>("2.5-29,x") << QStringList {};
        QTest::newRow("bad end means the start alone") << std::optional<QString>("25-x") << QStringList { "25" };
        QTest::newRow("further pieces ignored") << std::optional<QString>("21-22-29") << QStringList { "21", "22" };
        QTest::newRow("huge range stops at 99") << std::optional<QString>("98-999999999") << QStringList { "98", "99" };
    }
    void parseScalePrefixes()
    {
        QFETCH(std::optional<QString>, setting);
        QFETCH(QStringList, prefixes);
        QStringList got = kassa::parseScalePrefixes(setting).values();
        got.sort();
        prefixes.sort();
        QCOMPARE(got, prefixes);
    }

    void decodeWeightBarcode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<double>("qty");
        QTest::newRow("750 g of PLU 123") << label("22", 123, 750) << "cheese" << 0.75;
        QTest::newRow("later PLU wins") << label("27", 7, 1500) << "late" << 1.5;
        QTest::newRow("unknown PLU") << label("27", 555, 1000) << "" << 0.0;
        QTest::newRow("wrong check digit") << label("22", 123, 750, 1) << "" << 0.0;
        QTest::newRow("zero weight") << label("22", 123, 0) << "" << 0.0;
        QTest::newRow("prefix not in the set") << label("30", 123, 750) << "" << 0.0;
        QTest::newRow("12 digits") << label("22", 123, 750).left(12) << "" << 0.0;
        QTest::newRow("not digits") << QString("22a0123007500") << "" << 0.0;
    }
    void decodeWeightBarcode()
    {
        QFETCH(QString, code);
        QFETCH(QString, itemId);
        QFETCH(double, qty);
        const BarcodeIndex index = indexOf({ item("cheese", "Сыр", {}, 123), item("early", "Ранний", {}, 7),
            item("late", "Поздний", {}, 7), item("none", "Без PLU") });
        const auto result = kassa::decodeWeightBarcode(index, code, kassa::parseScalePrefixes(std::nullopt));
        QCOMPARE(result.has_value(), !itemId.isEmpty());
        if (result) {
            QCOMPARE(result->item.id, itemId);
            QCOMPARE(result->qty, qty);
            QCOMPARE(result->plu, code.mid(2, 5).toInt());
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("Russian letters find a Kazakh name") << "кант" << QStringList { "kant" };
        QTest::newRow("two words in any order") << "яблоко сок" << QStringList { "apple", "juice", "juice2" };
        QTest::newRow("names beginning with the word come first")
            << "сок" << QStringList { "juice", "juice2", "apple" };
        QTest::newRow("three digits also search barcodes") << "123" << QStringList { "code" };
        QTest::newRow("digits in names and barcodes") << "500" << QStringList { "apple", "code" };
        QTest::newRow("two digits search names only") << "12" << QStringList {};
        QTest::newRow("blank query") << "  " << QStringList {};
        QTest::newRow("letter nobody has") << "щ" << QStringList {};
        QTest::newRow("case and spacing") << "  САХАР  " << QStringList { "sugar" };
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const BarcodeIndex index = indexOf({
            item("apple", "Яблоко сок 500", { "4870000000001" }),
            item("kant", "Қант 1 кг"),
            item("juice", "Сок яблоко"),
            item("code", "Печенье", { "4870001234500" }),
            item("juice2", "Сок яблочный с яблоко"),
            item("sugar", "Сахар"),
        });
        QCOMPARE(ids(searchItems(index, query)), found);
    }

    void searchStopsAtTheLimitOfNamesThatBeginWithTheQuery()
    {
        std::vector<CatalogItem> items;
        for (int i = 0; i < 30; ++i)
            items.push_back(item(QStringLiteral("x%1").arg(i), QStringLiteral("Вода %1").arg(i)));
        for (int i = 0; i < 60; ++i)
            items.push_back(item(QStringLiteral("w%1").arg(i), QStringLiteral("Молоко %1").arg(i)));
        const BarcodeIndex index = indexOf(items);
        const ItemList found = searchItems(index, "молоко");
        QCOMPARE(found.size(), size_t(40));
        QCOMPARE(found.front().id, QString("w0"));
        QCOMPARE(found.back().id, QString("w39"));
        QCOMPARE(searchItems(index, "о 1", 5).size(), size_t(5));
        QVERIFY(searchItems(index, "вода", 0).empty());
    }

    // The index answers as a walk over every name would, on a catalog made to collide a lot; the
    // large one spans three blocks of positions, so lists cross block boundaries.
    void searchAgreesWithAPlainWalk_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rounds");
        QTest::newRow("one block") << 3000 << 1000;
        QTest::newRow("three blocks") << 140000 << 150;
    }
    void searchAgreesWithAPlainWalk()
    {
        QFETCH(int, count);
        QFETCH(int, rounds);
        QRandomGenerator rng(20240611);
        const QString alphabet = QStringLiteral("аәбкқоөнң сүуіи1250Ё");
        auto randomText = [&](int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s.append(alphabet.at(rng.bounded(alphabet.size())));
            return s;
        };
        std::vector<CatalogItem> items;
        for (int i = 0; i < count; ++i) {
            QStringList codes { QString::number(rng.bounded(100000, 999999)) };
            if (i % 7 == 0)
                codes.append(QString::number(rng.bounded(1000, 9999)));
            items.push_back(item(QString::number(i), randomText(rng.bounded(0, 14)), codes));
        }
        const BarcodeIndex index = indexOf(items);
        for (int round = 0; round < rounds; ++round) {
            const QString query
                = round % 5 == 0 ? QString::number(rng.bounded(10, 99999)) : randomText(rng.bounded(1, 6));
            const int limit = round % 3 == 0 ? 5 : 40;
            QCOMPARE(ids(searchItems(index, query, limit)), referenceSearch(items, query, limit));
        }
    }

    // The quick path of the folding agrees with full Unicode lower-casing for every character.
    void normalizeAgreesWithFullLowerCase()
    {
        auto reference = [](const QString &text) {
            QString out = text.toLower();
            const QString from = QStringLiteral("ёәғқңөұүһі");
            const QString to = QStringLiteral("еагкноуухи");
            for (QChar &c : out)
                if (const qsizetype at = from.indexOf(c); at >= 0)
                    c = to.at(at);
            return out;
        };
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString one { QChar(char16_t(c)) };
            QCOMPARE(normalizeSearch(one), reference(one));
        }
        for (const QString &text : { QStringLiteral("ҚАНТ Ёлка İstanbul"), QStringLiteral("Сок ӘІҢҒҮҰҚӨҺ 1,5л") })
            QCOMPARE(normalizeSearch(text), reference(text));
    }

    void isWeightUnit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("weight");
        for (const char *u : { "кг", "КГ", "г", "л", "мл", "м", "kg", "KG", "g", "l", "m", " кг. ", "Мл." })
            QTest::newRow(u) << QString::fromUtf8(u) << true;
        for (const char *u : { "шт", "", "кг..", "упак", "km", ".", "к г" })
            QTest::newRow(u) << QString::fromUtf8(u) << false;
    }
    void isWeightUnit()
    {
        QFETCH(QString, unit);
        QFETCH(bool, weight);
        QCOMPARE(kassa::isWeightUnit(unit), weight);
    }

    void itemsFromJsonSkipWhatIsNoObject()
    {
        const QJsonArray json { QJsonObject { { "_id", "a" }, { "name", "A" } }, 42, QJsonObject { { "_id", "b" } } };
        const CatalogItems items = catalogItemsFromJson(json);
        QCOMPARE(items.size(), uint32_t(2));
        QCOMPARE(items.id(1), QString("b"));
    }

    void copiesShareTheItems()
    {
        BarcodeIndex copy;
        {
            const BarcodeIndex index = indexOf({ item("a", "Хлеб", { "1" }), item("b", "Соль"), item("a", "Второй") });
            copy = index;
        }
        QCOMPARE(kassa::findByBarcode(copy, u"1").front().name, QString("Хлеб")); // alive through the copy
        QCOMPARE(copy.rowOfId(u"b"), std::optional<uint32_t>(1));
        QCOMPARE(copy.itemById(u"a")->name, QString("Хлеб")); // the first of an id
        QVERIFY(!copy.itemById(u"c"));
        QVERIFY(BarcodeIndex().items().empty());
        QVERIFY(kassa::findByBarcode(BarcodeIndex(), u"1").empty());
    }
};

QTEST_GUILESS_MAIN(TestBarcodeIndex)
#include "tst_barcodeindex.moc"
