/*
 * Lays out a cashier's shift: receipts, takings by payment method, refunds, the total and, if the
 * report has one, the cash drawer's ledger. The figures are printed as the report gives them;
 * nothing is added up or checked here. The calls follow the order of the paper, and
 * sessionReportBytes() passes the finished canvas to toPrinterBytes().
 */
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/time/timestamps.h"
#include "printing/escpos.h"
#include "printing/layoutcommon.h"

namespace kassa {

using namespace layout;

ReceiptCanvas layoutSessionReport(
    const ShiftReport &report, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang)
{
    const PaperSizes sizes = paperSizes(settings.paperWidth);
    const TextStyle body { sizes.body };
    // For texts without parameters; the others call Translator::t directly. It holds lang by
    // reference, so it must not outlive this call.
    const auto t = [&lang](const char *key) { return Translator::t(lang, QLatin1String(key)); };
    ReceiptCanvas canvas(paperDots(settings.paperWidth));

    shopBlock(canvas, shop, sizes, false);
    canvas.gap(4).text(t("sessionReport"), { sizes.body + 2, true, Align::Center });
    canvas.sep();

    canvas.text(Translator::t(lang, QStringLiteral("rCashier"), { { "name", report.cashierName } }), body);
    canvas.pair(t("sessionFrom"), formatReceiptTime(report.from), body);
    canvas.pair(t("sessionTo"), formatReceiptTime(report.to), body);
    canvas.sep();

    canvas.pair(t("sessionReceipts"), QString::number(report.receipts), body);
    canvas.pair(t("cash"), formatAmount(report.cash), body);
    canvas.pair(t("card"), formatAmount(report.card), body);
    if (report.debt != 0)
        canvas.pair(t("debt"), formatAmount(report.debt), body);
    // The number of refunds decides, not their sum: three refunds worth 4500 print "(3)" after the
    // label and 4500 with a minus. Cash and card above are printed even at zero.
    if (report.refunds != 0)
        canvas.pair(t("sessionRefunds") + QStringLiteral(" (%1)").arg(report.refunds),
            QStringLiteral("−") + formatAmount(report.refundsTotal), body);
    canvas.sep(false);

    canvas.pair(t("rTotal"), withSign(report.total), { sizes.total, true });
    if (const auto &drawer = report.drawer) {
        // The drawer's own ledger line by line: the sum expected is the sum of what is above it.
        canvas.sep();
        canvas.text(t("drawer") + QStringLiteral(" · ")
                + Translator::t(lang, QStringLiteral("drawerSince"), { { "at", formatReceiptTime(drawer->since) } }),
            { sizes.body - 2 });
        canvas.pair(t("drawerOpening"), formatAmount(drawer->opening), body);
        canvas.pair(t("drawerCashSales"), formatAmount(drawer->cashSales), body);
        canvas.pair(t("drawerIn"), formatAmount(drawer->cashIn), body);
        // Puts the minus before an amount taken out, but not before a zero: 7000 gets one, 0 does
        // not.
        const auto taken = [](double amount) {
            return amount != 0 ? QStringLiteral("−") + formatAmount(amount) : formatAmount(amount);
        };
        canvas.pair(t("drawerOut"), taken(drawer->cashOut), body);
        canvas.pair(t("drawerRefunds"), taken(drawer->cashRefunds), body);
        // For an opening of 20000, sales of 200000, 5000 put in, 7000 taken out and 3000 refunded,
        // the report carries 215000 here.
        canvas.pair(t("drawerExpected"), withSign(drawer->expected), { sizes.body, true });
    }

    canvas.gap(24).text(t("signature"), { sizes.body - 2 });
    return canvas;
}

QByteArray sessionReportBytes(
    const ShiftReport &report, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang)
{
    return toPrinterBytes(layoutSessionReport(report, shop, settings, lang));
}

} // namespace kassa
