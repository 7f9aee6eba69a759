// The catalog text reader gives the records the QJson reader gives, field for field, for well-formed
// items and for every kind of wrong type a server might send.
#include "catalog/barcodeindex.h"
#include "catalog/catalogtext.h"

#include <QJsonDocument>
#include <QTest>

using namespace kassa;

namespace {

// What the compact store keeps of a record read by CatalogItem::fromJson: its texts as UTF-8 holds
// them (a lone surrogate becomes U+FFFD), codes trimmed and empty ones dropped.
CatalogItem kept(CatalogItem item)
{
    auto utf8 = [](const QString &text) { return QString::fromUtf8(text.toUtf8()); };
    item.id = utf8(item.id);
    item.name = utf8(item.name);
    item.unit = utf8(item.unit);
    QStringList codes;
    for (const QString &code : std::as_const(item.barcodes)) {
        if (const QString trimmed = utf8(code).trimmed(); !trimmed.isEmpty())
            codes.append(trimmed);
    }
    item.barcodes = codes;
    for (TierPrice &price : item.sellPrice)
        price.tierCode = utf8(price.tierCode);
    return item;
}

void compareItems(const CatalogItems &actual, const QJsonArray &json)
{
    std::vector<CatalogItem> expected;
    for (const QJsonValue &value : json) {
        if (value.isObject())
            expected.push_back(kept(CatalogItem::fromJson(value.toObject())));
    }
    QCOMPARE(actual.size(), uint32_t(expected.size()));
    for (uint32_t i = 0; i < actual.size(); ++i) {
        const CatalogItem a = actual.at(i);
        const CatalogItem &e = expected[i];
        QCOMPARE(a.id, e.id);
        QCOMPARE(a.name, e.name);
        QCOMPARE(a.unit, e.unit);
        QCOMPARE(a.barcodes, e.barcodes);
        QCOMPARE(a.sellPrice.size(), e.sellPrice.size());
        for (size_t p = 0; p < a.sellPrice.size(); ++p) {
            QCOMPARE(a.sellPrice[p].tierCode, e.sellPrice[p].tierCode);
            QCOMPARE(a.sellPrice[p].value, e.sellPrice[p].value);
        }
        QCOMPARE(a.packQuantity, e.packQuantity);
        QCOMPARE(a.boxQuantity, e.boxQuantity);
        QCOMPARE(a.weightPlu, e.weightPlu);
    }
}

} // namespace

class TestCatalogText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameRecordsAsTheJsonReader_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::newRow("a full item") << QByteArray(
            "[{\"_id\":\"a1\",\"name\":\"Нан «Ақбота» ₸\",\"barcodes\":[\" 4870001 "
            "\",\"2000001\"],\"unit\":\"кг\",\"sellPrice\":[{\"tierCode\":\"retail\",\"value\":250.5},{\"tierCode\":"
            "\"opt\",\"value\":200}],\"packQuantity\":6,\"boxQuantity\":24.5,\"weightPlu\":17,\"tags\":[\"x\"],"
            "\"extra\":{\"kept\":\"no\"}}]");
        QTest::newRow("fields missing") << QByteArray("[{\"_id\":\"b\"},{}]");
        QTest::newRow("fields of wrong types") << QByteArray(
            "[{\"_id\":5,\"name\":null,\"unit\":[\"kg\"],\"barcodes\":\"123\",\"sellPrice\":{\"tierCode\":\"retail\"},"
            "\"packQuantity\":\"6\",\"boxQuantity\":true,\"weightPlu\":\"12\"}]");
        QTest::newRow("non-strings among barcodes") << QByteArray("[{\"barcodes\":[\"1\",2,null,\"3\",{\"a\":1}]}]");
        QTest::newRow("price entries that are not objects")
            << QByteArray("[{\"sellPrice\":[5,{\"tierCode\":7,\"value\":\"9\"},{\"value\":-3},null]}]");
        QTest::newRow("entries that are not objects") << QByteArray("[1,\"x\",null,[],{\"_id\":\"c\"},true]");
        QTest::newRow("weight PLU not a whole int")
            << QByteArray("[{\"weightPlu\":1.5},{\"weightPlu\":3000000000},{\"weightPlu\":-4},{\"weightPlu\":12.0}]");
        QTest::newRow("negative and large numbers")
            << QByteArray("[{\"packQuantity\":-2,\"boxQuantity\":1e300,\"sellPrice\":[{\"value\":12345678901234}]}]");
        // As QJsonDocument writes whole numbers past 64 bits when the till caches an answer.
        QTest::newRow("whole numbers beyond 64 bits") << QByteArray(
            "[{\"_id\":\"a\",\"packQuantity\":100000000000000000000,\"sellPrice\":[{\"tierCode\":\"retail\","
            "\"value\":18446744073709552000}],\"extra\":-818446744073709600000},{\"_id\":\"b\",\"weightPlu\":7}]");
        QTest::newRow("lone surrogates") << QByteArray(
            "[{\"_id\":\"a\",\"name\":\"Шоколад \\ud83d\"},{\"_id\":\"b\\ude00\",\"unit\":\"кг\"}]");
        QTest::newRow("escapes and surrogate pairs")
            << QByteArray("[{\"name\":\"a\\\"b\\\\c\\u00e9\\ud83d\\ude00\\n\",\"_id\":\"\\u0410\"}]");
        QTest::newRow("no items") << QByteArray("[]");
    }
    void sameRecordsAsTheJsonReader()
    {
        QFETCH(QByteArray, items);
        const QByteArray text = "{\"at\":\"2024-01-01\",\"items\":" + items + ",\"priceTiers\":[]}";
        const std::optional<CatalogItems> read = catalogItemsFromText(text);
        QVERIFY(read.has_value());
        const QJsonArray json = QJsonDocument::fromJson(text).object().value("items").toArray();
        compareItems(*read, json);
        compareItems(catalogItemsFromJson(json), json);
    }

    void textThatIsNoCatalog_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("broken") << QByteArray("{\"items\":[") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("an array") << QByteArray("[{\"_id\":\"a\"}]") << false;
        QTest::newRow("an object without items") << QByteArray("{\"priceTiers\":[]}") << true;
        QTest::newRow("items not a list") << QByteArray("{\"items\":{\"_id\":\"a\"}}") << true;
    }
    void textThatIsNoCatalog()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        const std::optional<CatalogItems> read = catalogItemsFromText(text);
        QCOMPARE(read.has_value(), readable);
        if (read)
            QVERIFY(read->empty());
    }

    // The parts beside the items, as the root read them from the QJson object before.
    void partsBesideTheItemsAsTheJsonReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("all parts") << QByteArray(
            "{\"at\":\"2024-01-01T10:00:00Z\",\"items\":[{\"_id\":\"a\"},5,null],\"priceTiers\":[{\"code\":"
            "\"r\",\"name\":\"Розница\",\"isDefault\":true}],\"quickSections\":[{\"_id\":\"s\","
            "\"itemIds\":[\"a\"],\"n\":1.5e3}]}");
        QTest::newRow("a whole number beyond 64 bits") << QByteArray(
            "{\"at\":\"2024-01-01\",\"items\":[{\"_id\":\"a\"}],\"quickSections\":[{\"n\":100000000000000000000}]}");
        QTest::newRow("parts missing") << QByteArray("{\"items\":[]}");
        QTest::newRow("parts of wrong types")
            << QByteArray("{\"at\":5,\"items\":\"x\",\"priceTiers\":{},\"quickSections\":\"no\"}");
    }
    void partsBesideTheItemsAsTheJsonReader()
    {
        QFETCH(QByteArray, text);
        const std::optional<CatalogText> read = readCatalogText(text);
        QVERIFY(read.has_value());
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        QCOMPARE(read->listed, json.value("items").toArray().size());
        QCOMPARE(read->at, json.value("at").toString());
        QCOMPARE(read->priceTiers, json.value("priceTiers").toArray());
        QCOMPARE(read->quickSections, json.value("quickSections").toArray());
    }
};

QTEST_GUILESS_MAIN(TestCatalogText)
#include "tst_catalogtext.moc"
