#include "escpos.h"
#include "i18n/translator.h"
#include "layoutcommon.h"
#include "money/money.h"
#include "time/timestamps.h"

namespace kassa {

using namespace layout;

ReceiptCanvas layoutSessionReport(
    const QJsonObject &report, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang)
{
    const PaperSizes sizes = paperSizes(settings.paperWidth);
    const TextStyle body { sizes.body };
    const auto amount = [&report](const char *field) { return report.value(QLatin1String(field)).toDouble(); };
    const auto t = [&lang](const char *key) { return Translator::t(lang, QLatin1String(key)); };
    ReceiptCanvas canvas(paperDots(settings.paperWidth));

    shopBlock(canvas, shop, sizes, false);
    canvas.gap(4).text(t("sessionReport"), { sizes.body + 2, true, Align::Center });
    canvas.sep();

    canvas.text(Translator::t(lang, QStringLiteral("rCashier"),
                    { { "name", report.value(QLatin1String("cashierName")).toString() } }),
        body);
    canvas.pair(t("sessionFrom"), formatReceiptTime(report.value(QLatin1String("from")).toString()), body);
    canvas.pair(t("sessionTo"), formatReceiptTime(report.value(QLatin1String("to")).toString()), body);
    canvas.sep();

    canvas.pair(t("sessionReceipts"), QString::number(report.value(QLatin1String("receipts")).toInteger()), body);
    canvas.pair(t("cash"), formatAmount(amount("cash")), body);
    canvas.pair(t("card"), formatAmount(amount("card")), body);
    if (amount("debt") != 0)
        canvas.pair(t("debt"), formatAmount(amount("debt")), body);
    const qint64 refunds = report.value(QLatin1String("refunds")).toInteger();
    if (refunds != 0)
        canvas.pair(t("sessionRefunds") + QStringLiteral(" (%1)").arg(refunds),
            QStringLiteral("−") + formatAmount(amount("refundsTotal")), body);
    canvas.sep(false);

    canvas.pair(t("rTotal"), withSign(amount("total")), { sizes.total, true });
    const QJsonValue drawer = report.value(QLatin1String("drawer"));
    if (!drawer.isUndefined() && !drawer.isNull()) {
        canvas.sep();
        canvas.pair(t("drawerExpected"), withSign(drawer.toDouble()), { sizes.body, true });
    }

    canvas.gap(24).text(t("signature"), { sizes.body - 2 });
    return canvas;
}

QByteArray sessionReportBytes(
    const QJsonObject &report, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang)
{
    return toPrinterBytes(layoutSessionReport(report, shop, settings, lang));
}

} // namespace kassa
