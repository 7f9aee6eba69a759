/*
 * Lays out a cashier's session report and turns it into printer bytes. Every figure is read
 * ready-made from the ShiftReport and nothing is summed here. Parts are appended to one canvas in
 * paper order, and sessionReportBytes sends that canvas through toPrinterBytes.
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
    // Shortens lookups of texts without parameters; the cashier line calls Translator directly
    // because it fills in a name.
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
    // The count decides, not the sum: 3 refunds of 4500 in all print (3) beside the label and the
    // sum with a minus.
    if (report.refunds != 0)
        canvas.pair(t("sessionRefunds") + QStringLiteral(" (%1)").arg(report.refunds),
            QStringLiteral("−") + formatAmount(report.refundsTotal), body);
    canvas.sep(false);

    canvas.pair(t("rTotal"), withSign(report.total), { sizes.total, true });
    // Tests whether a drawer figure is present, not its value, so an expected 0 is still printed.
    if (report.drawer) {
        canvas.sep();
        canvas.pair(t("drawerExpected"), withSign(*report.drawer), { sizes.body, true });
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
