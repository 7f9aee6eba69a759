#include "escpos.h"
#include "i18n/translator.h"
#include "layoutcommon.h"
#include "money/money.h"
#include "time/timestamps.h"

namespace kassa {

using namespace layout;

namespace {

QString nameOf(const QJsonObject &record, const char *field)
{
    return record.value(QLatin1String(field)).toObject().value(QLatin1String("name")).toString();
}

// The bank-terminal lines under a card payment: terminal and card (or QR) with the RRN, or the
// administrator who confirmed a payment the terminal never answered.
void terminalLines(ReceiptCanvas &canvas, const QJsonObject &terminal, const QString &lang, const PaperSizes &sizes)
{
    const TextStyle small { sizes.body - 4 };
    const QString indent = QLatin1String(kIndent);
    if (terminal.value(QLatin1String("manual")).toBool()) {
        const QString approver = terminal.value(QLatin1String("approvedByName")).toString();
        if (!approver.isEmpty())
            canvas.text(indent + Translator::t(lang, QStringLiteral("rTermApproved"), { { "name", approver } }), small);
        return;
    }
    const QString mask = terminal.value(QLatin1String("cardMask")).toString();
    const QString how = terminal.value(QLatin1String("method")).toString() == QLatin1String("qr") ? QStringLiteral("QR")
        : !mask.isEmpty()                                                                         ? mask
                          : Translator::t(lang, QStringLiteral("card"));
    canvas.text(indent + terminal.value(QLatin1String("terminalName")).toString() + QStringLiteral(" · ") + how, small);
    const QString txId = terminal.value(QLatin1String("txId")).toString();
    if (!txId.isEmpty())
        canvas.text(indent + QStringLiteral("RRN: ") + txId, small);
}

void payments(ReceiptCanvas &canvas, const QJsonObject &receipt, const QString &lang, const PaperSizes &sizes)
{
    const TextStyle body { sizes.body };
    const QString indent = QLatin1String(kIndent);
    for (const QJsonValue &value : receipt.value(QLatin1String("payments")).toArray()) {
        const QJsonObject payment = value.toObject();
        const QString method = payment.value(QLatin1String("method")).toString();
        const double amount = payment.value(QLatin1String("amount")).toDouble();
        canvas.pair(methodLabel(lang, method), formatAmount(amount), body);
        const QJsonValue tendered = payment.value(QLatin1String("tendered"));
        if (method == QLatin1String("cash") && tendered.isDouble() && tendered.toDouble() > amount) {
            canvas.pair(
                indent + Translator::t(lang, QStringLiteral("rTendered")), formatAmount(tendered.toDouble()), body);
            canvas.pair(indent + Translator::t(lang, QStringLiteral("rChange")),
                formatAmount(receipt.value(QLatin1String("change")).toDouble()), body);
        }
        const QJsonValue terminal = payment.value(QLatin1String("terminal"));
        if (terminal.isObject())
            terminalLines(canvas, terminal.toObject(), lang, sizes);
    }
}

} // namespace

ReceiptCanvas layoutSaleReceipt(const QJsonObject &receipt, const ReceiptShopInfo &shop, const AppSettings &settings,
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

    canvas.pair(Translator::t(lang, QStringLiteral("rReceipt"),
                    { { "no", receipt.value(QLatin1String("receiptNo")).toInteger() } }),
        formatReceiptTime(receipt.value(QLatin1String("createdAt")).toString()), body);
    canvas.text(Translator::t(lang, QStringLiteral("rCashier"),
                    { { "name", receipt.value(QLatin1String("cashierName")).toString() } }),
        body);
    if (receipt.value(QLatin1String("customer")).isObject())
        canvas.text(Translator::t(lang, QStringLiteral("rClient"), { { "name", nameOf(receipt, "customer") } }), body);
    if (receipt.value(QLatin1String("seller")).isObject())
        canvas.text(Translator::t(lang, QStringLiteral("sellerSet"), { { "name", nameOf(receipt, "seller") } }), body);
    canvas.sep();

    saleLines(canvas, receipt.value(QLatin1String("lines")).toArray(), sizes);
    canvas.sep(false);

    const double total = receipt.value(QLatin1String("total")).toDouble();
    const double discount = receipt.value(QLatin1String("discount")).toDouble();
    if (discount != 0) {
        const double percent
            = receipt.value(QLatin1String("card")).toObject().value(QLatin1String("percent")).toDouble();
        canvas.pair(Translator::t(lang, QStringLiteral("subtotal")), formatAmount(roundMoney(total + discount)), body);
        canvas.pair(Translator::t(lang, QStringLiteral("cardDiscount"), { { "p", percent } }),
            QStringLiteral("−") + formatAmount(discount), body);
    }
    canvas.pair(Translator::t(lang, QStringLiteral("rTotal")), withSign(total), { sizes.total, true });
    payments(canvas, receipt, lang, sizes);
    const double bonus = receipt.value(QLatin1String("bonusAccrued")).toDouble();
    if (bonus != 0)
        canvas.pair(
            Translator::t(lang, QStringLiteral("bonusAccrued")), QStringLiteral("+") + formatAmount(bonus), body);
    canvas.sep();

    QStringList footer = settingLines(shop.footer);
    if (footer.isEmpty())
        footer.append(Translator::t(lang, QStringLiteral("footerDefault")));
    for (const QString &line : footer)
        canvas.text(line, { sizes.body, false, Align::Center });
    if (!qrText.isEmpty()) {
        canvas.gap(8).qr(qrText, sizes.qr);
        canvas.text(Translator::t(lang, QStringLiteral("rQr")), { sizes.body - 4, false, Align::Center });
    }
    return canvas;
}

QByteArray saleReceiptBytes(const QJsonObject &receipt, const ReceiptShopInfo &shop, const AppSettings &settings,
    const QString &lang, const QString &qrText, bool copy)
{
    return toPrinterBytes(layoutSaleReceipt(receipt, shop, settings, lang, qrText, copy));
}

} // namespace kassa
