/*
 * Holds the figures of one sale and announces them together through changed(), formatting money
 * only when it is read.
 */
#include "sale/lastsale.h"

#include "core/money/money.h"

namespace kassa {

void LastSale::show(int receiptNo, double total, double change, bool hadCash)
{
    m_receiptNo = receiptNo;
    m_total = total;
    m_change = change;
    m_hadCash = hadCash;
    m_visible = true;
    Q_EMIT changed();
}

void LastSale::hide()
{
    // Hiding twice signals once; the figures stay stored.
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}

QString LastSale::totalText() const
{
    return formatMoney(m_total);
}

QString LastSale::changeText() const
{
    return formatMoney(m_change);
}

} // namespace kassa
