/*
 * Lays out a refund as text lines, pairs and rules, and turns the result into printer bytes. The
 * canvas grows downwards, so the order of the calls is the order on paper. The refund's figures
 * are printed as given; only the goods sum and the discount's share are worked out here.
 * refundReceiptBytes() runs the same layout through toPrinterBytes().
 */
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/time/timestamps.h"
#include "printing/escpos.h"
#include "printing/layoutcommon.h"

namespace kassa {

using namespace layout;

namespace {

// The terminal that sent the money back; a refund shows no card mask.
void refundTerminalLines(
    ReceiptCanvas &canvas, const QJsonObject &terminal, const QString &lang, const PaperSizes &sizes)
{
    const TextStyle small { sizes.body - 4 };
    const QString indent = QLatin1String(kIndent);
    // A method other than "qr", a missing one included, prints as a card: value() of an absent key
    // is undefined and its toString() is empty.
    const QString how = terminal.value(QLatin1String("method")).toString() == QLatin1String("qr")
        ? QStringLiteral("QR")
        : Translator::t(lang, QStringLiteral("card"));
    canvas.text(indent + terminal.value(QLatin1String("terminalName")).toString() + QStringLiteral(" · ") + how, small);
    const QString txId = terminal.value(QLatin1String("txId")).toString();
    if (!txId.isEmpty())
        canvas.text(indent + QStringLiteral("RRN: ") + txId, small);
    if (terminal.value(QLatin1String("manual")).toBool())
        canvas.text(indent + Translator::t(lang, QStringLiteral("trManualDone")), small);
}

} // namespace

ReceiptCanvas layoutRefundReceipt(
    const Refund &refund, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang)
{
    const PaperSizes sizes = paperSizes(settings.paperWidth);
    const TextStyle body { sizes.body };
    ReceiptCanvas canvas(paperDots(settings.paperWidth));

    shopBlock(canvas, shop, sizes, true);
    canvas.gap(4).text(Translator::t(lang, QStringLiteral("rRefund")), { sizes.body + 2, true, Align::Center });
    canvas.sep();

    canvas.pair(Translator::t(lang, QStringLiteral("refundNo"), { { "no", refund.refundNo } }),
        formatReceiptTime(refund.createdAt), body);
    canvas.text(Translator::t(lang, QStringLiteral("rRefundFor"), { { "no", refund.receiptNo } }), body);
    canvas.text(Translator::t(lang, QStringLiteral("rCashier"), { { "name", refund.cashierName } }), body);
    if (!refund.approvedByName.isEmpty())
        canvas.text(Translator::t(lang, QStringLiteral("refundApproved"), { { "name", refund.approvedByName } }), body);
    canvas.sep();

    saleLines(canvas, refund.lines, sizes);
    canvas.sep(false);

    // On a discounted sale the lines keep their prices and the discount's share stays with the shop.
    double goods = 0;
    // Rounding after each addition keeps binary fractions from piling up, so that the comparison
    // with the total sees only real differences.
    for (const RefundLine &line : refund.lines)
        goods = roundMoney(goods + lineSum(line.price, line.qty));
    // One line of 250 × 1 refunded with a total of 237.5 leaves a share of 12.5, printed under a
    // subtotal of 250. When the total equals the goods the share is 0 and both pairs are left out.
    if (const double share = roundMoney(goods - refund.total); share > 0) {
        canvas.pair(Translator::t(lang, QStringLiteral("subtotal")), formatAmount(goods), body);
        canvas.pair(
            Translator::t(lang, QStringLiteral("refundDiscount")), QStringLiteral("−") + formatAmount(share), body);
    }

    canvas.pair(Translator::t(lang, QStringLiteral("rRefundTotal")), withSign(refund.total), { sizes.total, true });
    canvas.pair(methodLabel(lang, refund.method), formatAmount(refund.total), body);
    // Without this check a null or missing terminal would become an empty object and print a line
    // with no terminal name.
    if (refund.terminal.isObject())
        refundTerminalLines(canvas, refund.terminal.toObject(), lang, sizes);

    canvas.gap(24).text(Translator::t(lang, QStringLiteral("signature")), { sizes.body - 2 });
    return canvas;
}

QByteArray refundReceiptBytes(
    const Refund &refund, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang)
{
    return toPrinterBytes(layoutRefundReceipt(refund, shop, settings, lang));
}

} // namespace kassa
