/*
 * Lays a sale receipt out from top to bottom and turns it into printer bytes. layoutSaleReceipt
 * takes its sizes from the paper width and appends each part to one canvas, so the order of the
 * calls is the order on paper. The payment part goes through payments, which calls terminalLines
 * for a payment that carries a terminal object. saleReceiptBytes passes the finished canvas to
 * toPrinterBytes, so the printed job comes from this same layout.
 */
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/time/timestamps.h"
#include "printing/escpos.h"
#include "printing/layoutcommon.h"

namespace kassa {

using namespace layout;

namespace {

// The bank-terminal lines under a card payment: terminal and card (or QR) with the RRN, or the
// administrator who confirmed a payment the terminal never answered.
void terminalLines(ReceiptCanvas &canvas, const QJsonObject &terminal, const QString &lang, const PaperSizes &sizes)
{
    const TextStyle small { sizes.body - 4 };
    const QString indent = QLatin1String(kIndent);
    // A manual payment ends here: the terminal name, card mask and RRN are not printed even when
    // the record holds them.
    if (terminal.value(QLatin1String("manual")).toBool()) {
        const QString approver = terminal.value(QLatin1String("approvedByName")).toString();
        // Without a name there is nothing to say about the approval, so the payment gets no extra
        // line at all.
        if (!approver.isEmpty())
            canvas.text(indent + Translator::t(lang, QStringLiteral("rTermApproved"), { { "name", approver } }), small);
        return;
    }
    const QString mask = terminal.value(QLatin1String("cardMask")).toString();
    // QR wins even if a mask is present; next comes the mask, and the translated word for a card
    // is the last resort.
    const QString how = terminal.value(QLatin1String("method")).toString() == QLatin1String("qr") ? QStringLiteral("QR")
        : !mask.isEmpty()                                                                         ? mask
                          : Translator::t(lang, QStringLiteral("card"));
    canvas.text(indent + terminal.value(QLatin1String("terminalName")).toString() + QStringLiteral(" · ") + how, small);
    const QString txId = terminal.value(QLatin1String("txId")).toString();
    if (!txId.isEmpty())
        canvas.text(indent + QStringLiteral("RRN: ") + txId, small);
}

void payments(ReceiptCanvas &canvas, const Receipt &receipt, const QString &lang, const PaperSizes &sizes)
{
    const TextStyle body { sizes.body };
    const QString indent = QLatin1String(kIndent);
    for (const Payment &payment : receipt.payments) {
        canvas.pair(methodLabel(lang, payment.method), formatAmount(payment.amount), body);
        // tendered is optional, so it is tested before it is read. The comparison is strict: exact
        // cash prints neither line, while 1000 paid with 2000 prints both. The change is the
        // figure stored for the whole receipt and is not calculated from this payment.
        if (payment.method == QLatin1String("cash") && payment.tendered && *payment.tendered > payment.amount) {
            canvas.pair(
                indent + Translator::t(lang, QStringLiteral("rTendered")), formatAmount(*payment.tendered), body);
            canvas.pair(indent + Translator::t(lang, QStringLiteral("rChange")), formatAmount(receipt.change), body);
        }
        if (payment.terminal.isObject())
            terminalLines(canvas, payment.terminal.toObject(), lang, sizes);
    }
}

} // namespace

// settings gives only the paper width here; the language comes from lang. With copy set the layout
// gains one bold mark under the header and is otherwise the same.
ReceiptCanvas layoutSaleReceipt(const Receipt &receipt, const ReceiptShopInfo &shop, const AppSettings &settings,
    const QString &lang, const QString &qrText, bool copy)
{
    const PaperSizes sizes = paperSizes(settings.paperWidth);
    const TextStyle body { sizes.body };
    ReceiptCanvas canvas(paperDots(settings.paperWidth));

    shopBlock(canvas, shop, sizes, true);
    for (const QString &line : settingLines(shop.header))
        canvas.text(line, { sizes.body - 2, false, Align::Center });
    if (copy)
        canvas.gap(4).text(Translator::t(lang, QStringLiteral("rCopy")), { sizes.body, true, Align::Center });
    canvas.sep();

    canvas.pair(Translator::t(lang, QStringLiteral("rReceipt"), { { "no", receipt.receiptNo } }),
        formatReceiptTime(receipt.createdAt), body);
    canvas.text(Translator::t(lang, QStringLiteral("rCashier"), { { "name", receipt.cashierName } }), body);
    if (receipt.customer)
        canvas.text(Translator::t(lang, QStringLiteral("rClient"), { { "name", receipt.customer->name } }), body);
    if (receipt.seller)
        canvas.text(Translator::t(lang, QStringLiteral("sellerSet"), { { "name", receipt.seller->name } }), body);
    canvas.sep();

    saleLines(canvas, receipt.lines, sizes);
    canvas.sep(false);

    const double total = receipt.total;
    // A missing discount counts as 0, and 0 leaves out the subtotal and discount lines together.
    const double discount = receipt.discount.value_or(0);
    if (discount != 0) {
        // The amount decides whether the line is printed, not the percent: a discount without a
        // card, or with a card that has no percent, is shown with 0.
        const double percent = receipt.card ? receipt.card->percent.value_or(0) : 0;
        // The stored total is already reduced, so the sum before the discount is rebuilt: 1836.95
        // + 96.68 gives 1933.63. roundMoney takes off the binary fraction noise such an addition
        // can leave.
        canvas.pair(Translator::t(lang, QStringLiteral("subtotal")), formatAmount(roundMoney(total + discount)), body);
        canvas.pair(Translator::t(lang, QStringLiteral("cardDiscount"), { { "p", percent } }),
            QStringLiteral("−") + formatAmount(discount), body);
    }
    canvas.pair(Translator::t(lang, QStringLiteral("rTotal")), withSign(total), { sizes.total, true });
    payments(canvas, receipt, lang, sizes);
    const double bonus = receipt.bonusAccrued.value_or(0);
    if (bonus != 0)
        canvas.pair(
            Translator::t(lang, QStringLiteral("bonusAccrued")), QStringLiteral("+") + formatAmount(bonus), body);
    canvas.sep();

    QStringList footer = settingLines(shop.footer);
    // The default text stands in only when the shop's setting yields no lines, so the loop below
    // has at least one line to print.
    if (footer.isEmpty())
        footer.append(Translator::t(lang, QStringLiteral("footerDefault")));
    for (const QString &line : footer)
        canvas.text(line, { sizes.body, false, Align::Center });
    // An empty text leaves out the code and its caption together.
    if (!qrText.isEmpty()) {
        canvas.gap(8).qr(qrText, sizes.qr);
        canvas.text(Translator::t(lang, QStringLiteral("rQr")), { sizes.body - 4, false, Align::Center });
    }
    return canvas;
}

QByteArray saleReceiptBytes(const Receipt &receipt, const ReceiptShopInfo &shop, const AppSettings &settings,
    const QString &lang, const QString &qrText, bool copy)
{
    return toPrinterBytes(layoutSaleReceipt(receipt, shop, settings, lang, qrText, copy));
}

} // namespace kassa
