#include "ui/widgets/universalitemform.h"

#include "catalog/universalitem.h"

namespace kassa {

UniversalItemForm::UniversalItemForm(QObject *parent)
    : QObject(parent)
{
}

void UniversalItemForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void UniversalItemForm::open(const QString &defaultName)
{
    m_name = defaultName;
    m_price.clear();
    m_qty = QStringLiteral("1");
    m_active = QStringLiteral("name");
    m_error.clear();
    Q_EMIT changed();
}

void UniversalItemForm::activate(const QString &field)
{
    if (field != QLatin1String("name") && field != QLatin1String("price") && field != QLatin1String("qty"))
        return;
    if (field == QLatin1String("qty"))
        m_qty.clear();
    m_active = field;
    Q_EMIT changed();
}

void UniversalItemForm::keypadChange(const QString &text)
{
    if (m_active == QLatin1String("price"))
        m_price = text;
    else if (m_active == QLatin1String("qty"))
        m_qty = text;
    else
        return;
    m_error.clear();
    Q_EMIT changed();
}

bool UniversalItemForm::submit()
{
    const UniversalItemCheck check = checkUniversalItem(m_name, m_price, m_qty);
    m_error = check.error;
    Q_EMIT changed();
    if (!check.ok())
        return false;
    Q_EMIT accepted(check.item.name, check.item.price, check.item.qty);
    return true;
}

} // namespace kassa
