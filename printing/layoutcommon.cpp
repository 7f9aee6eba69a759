#include "layoutcommon.h"

#include "i18n/translator.h"
#include "money/money.h"

namespace kassa {

ReceiptShopInfo ReceiptShopInfo::fromBootstrap(const QJsonObject &bootstrap)
{
    const auto text = [](const QJsonValue &object, const char *field) {
        return object.toObject().value(QLatin1String(field)).toString();
    };
    const QJsonValue shop = bootstrap.value(QLatin1String("shop"));
    const QJsonValue pos = bootstrap.value(QLatin1String("pointOfSale"));
    const QJsonValue settings = bootstrap.value(QLatin1String("settings"));
    const QString posAddress = text(pos, "address");
    return { text(shop, "name"), posAddress.isEmpty() ? text(shop, "address") : posAddress, text(pos, "name"),
        text(settings, "receiptHeader"), text(settings, "receiptFooter") };
}

} // namespace kassa

namespace kassa::layout {

PaperSizes paperSizes(int paperWidthMm)
{
    if (paperWidthMm == 58)
        return { 22, 30, 32, 220 };
    return { 26, 36, 40, 260 };
}

QStringList settingLines(const QString &text)
{
    QStringList lines;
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

void saleLines(ReceiptCanvas &canvas, const QJsonArray &lines, const PaperSizes &sizes)
{
    int number = 0;
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        const double price = line.value(QLatin1String("price")).toDouble();
        const double qty = line.value(QLatin1String("qty")).toDouble();
        canvas.text(QString::number(++number) + QStringLiteral(". ") + line.value(QLatin1String("name")).toString(),
            { sizes.body, true });
        canvas.pair(QLatin1String(kIndent) + formatQty(qty) + QLatin1Char(' ')
                + line.value(QLatin1String("unit")).toString() + QStringLiteral(" × ") + formatAmount(price),
            formatAmount(price * qty), { sizes.body });
    }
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
