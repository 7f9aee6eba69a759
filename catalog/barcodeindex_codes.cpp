// The index asked by code: scanned barcodes (with the 12/13-digit forms of one EAN), scale labels
// with their PLU and weight, and the units sold by weight.

#include "catalog/barcodeindex.h"
#include "catalog/barcodeindex_data.h"

#include <QStringList>
#include <cmath>

namespace kassa {

using namespace barcodeindex;

namespace {

// Codes are stored as UTF-8, so the scanned text is converted before the look-up. No match gives
// an empty list.
ItemList itemsFor(const BarcodeIndex &index, QStringView code)
{
    const QByteArray text = code.toUtf8();
    ItemList out;
    for (uint32_t row : index.data().rowsFor(std::string_view(text.constData(), size_t(text.size()))))
        out.push_back(index.items().at(row));
    return out;
}

} // namespace

ItemList findByBarcode(const BarcodeIndex &index, QStringView code)
{
    code = code.trimmed();
    if (code.isEmpty())
        return {};
    // The other form is tried only when the exact one finds nothing, so the two results are never
    // mixed.
    if (ItemList exact = itemsFor(index, code); !exact.empty())
        return exact;
    if (!isAsciiDigits(code))
        return {};
    // "123456789012" is looked up again as "0123456789012"; the next case does the reverse.
    if (code.size() == 12)
        return itemsFor(index, QString(u'0' + code.toString()));
    if (code.size() == 13 && code.front() == u'0')
        return itemsFor(index, code.mid(1));
    return {};
}

// Reads a comma-separated list of numbers and ranges: "20-22, 28" gives 20, 21, 22 and 28.
QSet<QString> parseScalePrefixes(const std::optional<QString> &setting)
{
    // Only two-character prefixes can match a label, so a range is not walked past 99: a mistyped
    // setting such as "20-2999999" must not stall the till.
    constexpr int kLastUseful = 99;
    // An empty piece counts as 0; text that is no number becomes NaN, which isWhole turns down.
    auto readNumber = [](QStringView piece) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            return 0.0;
        bool ok = false;
        const double value = piece.toDouble(&ok);
        return ok ? value : std::nan("");
    };
    auto isWhole = [](double v) { return std::isfinite(v) && std::floor(v) == v; };

    QSet<QString> prefixes;
    const QString text = setting.value_or(QStringLiteral("20-29"));
    for (QStringView part : QStringView(text).split(u',')) {
        const QList<QStringView> pieces = part.trimmed().split(u'-');
        const double first = readNumber(pieces.value(0));
        if (!isWhole(first))
            continue;
        const double second = pieces.size() > 1 ? readNumber(pieces.at(1)) : std::nan("");
        // Without a usable end the part stands for one prefix: "25-x" gives 25.
        const double last = isWhole(second) ? second : first;
        // Padded to two digits, so 7 becomes "07". A range that runs backwards adds nothing.
        for (double n = first; n <= last && n <= kLastUseful; ++n)
            prefixes.insert(QStringLiteral("%1").arg(qint64(n), 2, 10, QLatin1Char('0')));
    }
    return prefixes;
}

// Digits at even positions count once, those at odd positions three times. "200001200500" sums to
// 4 + 3 * 6 = 22, so the check digit is 8. The last `% 10` turns 10 into 0.
int ean13CheckDigit(QStringView twelveDigits)
{
    int sum = 0;
    for (qsizetype i = 0; i < 12 && i < twelveDigits.size(); ++i)
        sum += (twelveDigits[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

std::optional<WeightBarcode> decodeWeightBarcode(
    const BarcodeIndex &index, QStringView code, const QSet<QString> &prefixes)
{
    // The length is tested first, as code[12] is read below.
    if (code.size() != 13 || !isAsciiDigits(code) || !prefixes.contains(code.left(2).toString()))
        return std::nullopt;
    if (code[12].unicode() - u'0' != ean13CheckDigit(code.left(12)))
        return std::nullopt;
    // Two digits of prefix, five of PLU, five of weight, one check digit: "2000012005008" is PLU
    // 12 with weight 500, a quantity of 0.5.
    const int plu = code.mid(2, 5).toInt();
    const int weight = code.mid(7, 5).toInt();
    const auto found = index.data().byPlu.constFind(plu);
    // PLU 0 never gets into byPlu, so a label with 00000 is turned down here.
    if (found == index.data().byPlu.cend() || weight == 0)
        return std::nullopt;
    return WeightBarcode { index.items().at(*found), weight / 1000.0, plu };
}

bool isWeightUnit(QStringView unit)
{
    // Trimmed before the "." is looked for, so "кг. " is still recognised.
    unit = unit.trimmed();
    if (unit.endsWith(u'.'))
        unit.chop(1);
    static const QStringList kUnits { QStringLiteral("кг"), QStringLiteral("г"), QStringLiteral("л"),
        QStringLiteral("мл"), QStringLiteral("м"), QStringLiteral("kg"), QStringLiteral("g"), QStringLiteral("l"),
        QStringLiteral("m") };
    return std::any_of(
        kUnits.begin(), kUnits.end(), [unit](const QString &u) { return unit.compare(u, Qt::CaseInsensitive) == 0; });
}

} // namespace kassa
