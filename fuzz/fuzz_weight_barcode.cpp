// What the scanner and the search field hand to the catalog: scale labels against the shop's prefix
// setting, codes typed under the Kazakh layout, barcode look-ups and name searches (the forgiving one
// too), over an index of items whose names, codes and PLUs come from the input.

#include "catalog/barcodeindex.h"
#include "catalog/kazakhlayout.h"
#include "catalog/normalize.h"
#include "catalog/screenline.h"
#include "catalog/searchforms.h"
#include "fuzz/fuzzsupport.h"

using namespace kassa;

namespace {

QString text(FuzzedDataProvider &in, size_t max)
{
    return QString::fromStdString(in.ConsumeRandomLengthString(max));
}

// A scale label of the given prefix, PLU and grams with its check digit, so labels that decode are
// reached as easily as those that do not.
QString label(int prefix, int plu, int grams)
{
    const QString twelve = QStringLiteral("%1%2%3")
                               .arg(prefix, 2, 10, QLatin1Char('0'))
                               .arg(plu, 5, 10, QLatin1Char('0'))
                               .arg(grams, 5, 10, QLatin1Char('0'));
    return twelve + QString::number(ean13CheckDigit(twelve));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<CatalogItem> items;
    const int count = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        CatalogItem item;
        item.id = QString::number(i);
        item.name = text(in, 40);
        item.unit = in.ConsumeBool() ? QStringLiteral("кг") : text(in, 4);
        item.barcodes = { text(in, 16), QStringLiteral(" 0%1 ").arg(i) };
        item.weightPlu = in.ConsumeIntegralInRange(-2, 100'000);
        item.sellPrice = { { QStringLiteral("retail"), in.ConsumeFloatingPoint<double>() } };
        items.push_back(std::move(item));
    }
    const BarcodeIndex index = buildBarcodeIndex(CatalogItems::of(items));
    const QSet<QString> prefixes = parseScalePrefixes(in.ConsumeBool() ? std::optional(text(in, 24)) : std::nullopt);

    const int plu = items.empty() ? in.ConsumeIntegral<int>()
                                  : items.at(in.ConsumeIntegralInRange(size_t(0), items.size() - 1)).weightPlu;
    const QString made = label(in.ConsumeIntegralInRange(0, 99), plu & 0xffff, in.ConsumeIntegralInRange(0, 99'999));
    const QString scanned = text(in, 20);
    for (const QString &code : { made, scanned }) {
        if (const auto weighed = decodeWeightBarcode(index, code, prefixes))
            (void)isWeightUnit(weighed->item.unit);
        (void)findByBarcode(index, code);
        if (const auto digits = digitsFromKazakhLayout(code))
            (void)findByBarcode(index, *digits);
    }
    const QString query = QString::fromStdString(in.ConsumeRemainingBytesAsString());
    (void)searchItems(index, query, 40);
    (void)searchForgiving(index, query, 40);
    (void)otherForms(query);
    (void)screenLine(query);
    (void)normalizeSearch(query);
    return 0;
}
