#include "sale/lineedits.h"

#include "core/i18n/translator.h"
#include "sale/lineprompt.h"

#include <cmath>
#include <optional>

namespace kassa {

LineEdits::LineEdits(CartModel &cart, Language &language, ItemLookup item, Rights hasRight, QObject *parent)
    : QObject(parent)
    , m_cart(cart)
    , m_language(language)
    , m_item(std::move(item))
    , m_hasRight(std::move(hasRight))
{
}

void LineEdits::openQty(const QString &key)
{
    const CartLine *line = m_cart.line(key);
    if (!line)
        return;
    m_key = key;
    m_forQty = true;
    const std::optional<CatalogItem> item = m_item(line->itemId);
    m_prompt = LinePrompt::forQty(*line, item ? &*item : nullptr).toVariantMap(m_language.lang());
    Q_EMIT promptChanged();
    Q_EMIT promptOpened();
}

void LineEdits::openPrice(const QString &key)
{
    const CartLine *line = m_cart.line(key);
    if (!line)
        return;
    if (!m_hasRight(QStringLiteral("posChangePrice"))) {
        Q_EMIT denied(QStringLiteral("denyPrice"));
        return;
    }
    m_key = key;
    m_forQty = false;
    m_prompt = LinePrompt::forPrice(*line).toVariantMap(m_language.lang());
    Q_EMIT promptChanged();
    Q_EMIT promptOpened();
}

namespace {
std::optional<double> numberOf(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()))
        return std::nullopt;
    return number;
}
} // namespace

QString LineEdits::submitQty(const QString &key, const QVariant &value)
{
    const std::optional<double> number = numberOf(value);
    const QString error = LinePrompt::qtyError(number, mayDelete());
    if (!error.isEmpty())
        return Translator::t(m_language.lang(), error);
    m_cart.setQty(key, *number);
    Q_EMIT promptDone();
    return {};
}

QString LineEdits::submitPrice(const QString &key, const QVariant &value)
{
    const std::optional<double> number = numberOf(value);
    const QString error = LinePrompt::priceError(number);
    if (!error.isEmpty())
        return Translator::t(m_language.lang(), error);
    m_cart.setPrice(key, *number);
    Q_EMIT promptDone();
    return {};
}

void LineEdits::removeLine(const QString &key)
{
    if (!mayDelete()) {
        Q_EMIT denied(QStringLiteral("denyDelete"));
        return;
    }
    std::optional<CartModel::RemovedLine> removed = m_cart.removeLine(key);
    if (!removed)
        return;
    const int token = ++m_nextRemovalToken;
    const QString name = removed->line.name;
    m_removed.emplace(token, std::move(*removed));
    Q_EMIT lineRemoved(name, token);
}

void LineEdits::undoRemove(int token)
{
    const auto it = m_removed.find(token);
    if (it == m_removed.end())
        return;
    m_cart.undoRemove(it->second);
    m_removed.erase(it);
}

} // namespace kassa
