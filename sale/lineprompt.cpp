#include "sale/lineprompt.h"

#include "catalog/barcodeindex.h"
#include "catalog/catalogitem.h"
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/records/cartline.h"
#include "sale/cartmodel.h"

#include <cmath>

namespace kassa {

namespace {

std::optional<LinePrompt::Step> stepFor(const QString &nameKey, double quantity, const QString &unit)
{
    if (!std::isfinite(quantity) || quantity <= 1)
        return std::nullopt;
    return LinePrompt::Step { nameKey, quantity, formatQty(quantity) + QLatin1Char(' ') + unit };
}

QVariant stepMap(const std::optional<LinePrompt::Step> &step, const QString &lang)
{
    if (!step)
        return QVariant::fromValue(nullptr);
    return QVariantMap {
        { QStringLiteral("label"), QStringLiteral("+") },
        { QStringLiteral("sub"), Translator::t(lang, step->nameKey) + QLatin1Char('\n') + step->amountText },
        { QStringLiteral("add"), step->add },
    };
}

} // namespace

LinePrompt LinePrompt::forQty(const CartLine &line, const CatalogItem *item)
{
    LinePrompt prompt;
    prompt.titleKey = QStringLiteral("qtyTitle");
    prompt.name = line.name;
    prompt.initial = line.qty;
    prompt.suffix = line.unit;
    // Piece goods take whole quantities; weighed goods and universal lines take fractions.
    prompt.allowDecimal = line.isUniversal() || isWeightUnit(line.unit);
    if (item) {
        prompt.leftStep = stepFor(QStringLiteral("qtyPack"), item->packQuantity, line.unit);
        prompt.rightStep = stepFor(QStringLiteral("qtyBox"), item->boxQuantity, line.unit);
    }
    return prompt;
}

LinePrompt LinePrompt::forPrice(const CartLine &line)
{
    LinePrompt prompt;
    prompt.titleKey = QStringLiteral("priceTitle");
    prompt.name = line.name;
    prompt.initial = line.price;
    prompt.suffix = QStringLiteral("₸");
    return prompt;
}

QString LinePrompt::qtyError(std::optional<double> value, bool mayDeleteLine)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("enterNumber");
    if (*value <= 0)
        return mayDeleteLine ? QStringLiteral("qtyZero") : QStringLiteral("denyDelete");
    if (*value > CartModel::kMaxQty)
        return QStringLiteral("qtyTooBig");
    return {};
}

QString LinePrompt::priceError(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("enterNumber");
    if (*value < 0)
        return QStringLiteral("priceNegative");
    return {};
}

QVariantMap LinePrompt::toVariantMap(const QString &lang) const
{
    return {
        { QStringLiteral("title"), Translator::t(lang, titleKey, { { QStringLiteral("name"), name } }) },
        { QStringLiteral("initial"), initial },
        { QStringLiteral("suffix"), suffix },
        { QStringLiteral("allowDecimal"), allowDecimal },
        { QStringLiteral("leftStep"), stepMap(leftStep, lang) },
        { QStringLiteral("rightStep"), stepMap(rightStep, lang) },
    };
}

} // namespace kassa
