/*
 * Holds what the receipt layouts share. The shop's details are settled once from the bootstrap
 * data and the point of sale, and the font sizes once from the paper width; the drawing helpers
 * then take both and add to the canvas in call order, so the order of calls is the order on paper.
 */
#include "printing/layoutcommon.h"

#include "core/i18n/translator.h"
#include "core/money/money.h"

namespace kassa {

ReceiptShopInfo ReceiptShopInfo::from(const Bootstrap &boot, const std::optional<Place> &pointOfSale)
{
    // Without a point of sale a default Place stands in; an empty address falls back to the shop's
    // own.
    const Place pos = pointOfSale.value_or(Place());
    return { boot.shop.name, pos.address.isEmpty() ? boot.shop.address : pos.address, pos.name, boot.receiptHeader,
        boot.receiptFooter };
}

} // namespace kassa

namespace kassa::layout {

PaperSizes paperSizes(int paperWidthMm)
{
    // Only exactly 58 selects the narrow set; any other width gets the larger one.
    if (paperWidthMm == 58)
        return { 22, 30, 32, 220 };
    return { 26, 36, 40, 260 };
}

QStringList settingLines(const QString &text)
{
    QStringList lines;
    // Trimming also removes the carriage return of a CRLF ending: "A\r\n\n B " gives "A" and "B".
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

void shopBlock(ReceiptCanvas &canvas, const ReceiptShopInfo &shop, const PaperSizes &sizes, bool withAddress)
{
    canvas.text(shop.shopName, { sizes.title, true, Align::Center });
    const TextStyle small { sizes.body - 2, false, Align::Center };
    if (withAddress && !shop.address.isEmpty())
        canvas.text(shop.address, small);
    if (!shop.posName.isEmpty())
        canvas.text(shop.posName, small);
}

namespace {

// One template serves cart and refund lines, which both have `name`, `qty`, `unit` and `price`.
template <typename Line> void linesOf(ReceiptCanvas &canvas, const QList<Line> &lines, const PaperSizes &sizes)
{
    int number = 0;
    for (const Line &line : lines) {
        canvas.text(QString::number(++number) + QStringLiteral(". ") + line.name, { sizes.body, true });
        // The sum is worked out here from price and quantity: 2 at 150 gives 300 on the right.
        canvas.pair(QLatin1String(kIndent) + formatQty(line.qty) + QLatin1Char(' ') + line.unit + QStringLiteral(" × ")
                + formatAmount(line.price),
            formatAmount(line.price * line.qty), { sizes.body });
    }
}

} // namespace

void saleLines(ReceiptCanvas &canvas, const QList<CartLine> &lines, const PaperSizes &sizes)
{
    linesOf(canvas, lines, sizes);
}

void saleLines(ReceiptCanvas &canvas, const QList<RefundLine> &lines, const PaperSizes &sizes)
{
    linesOf(canvas, lines, sizes);
}

QString methodLabel(const QString &lang, const QString &method)
{
    return Translator::t(lang, method);
}

QString withSign(double amount)
{
    return formatAmount(amount) + QStringLiteral(" ₸");
}

} // namespace kassa::layout
