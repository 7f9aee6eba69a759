/*
 * Keeps one draft receipt from start() until recorded() or reset(). start() hands the draft and
 * its card sum to the checkout, paid() returns a copy with the terminal's result on its card
 * payments, and recorded() closes the attempt and drops the draft.
 */
#include "sale/terminalsale.h"

#include "core/money/money.h"
#include "core/time/clock.h"
#include "sale/cardcheckout.h"

namespace kassa {

TerminalSale::TerminalSale(CardCheckout &checkout, Clock &clock)
    : m_checkout(checkout)
    , m_clock(clock)
{
}

void TerminalSale::start(const SaleSnapshot &sale, const QString &cashierName)
{
    // A retry builds the draft anew from the current sale but carries the earlier uuid over, so
    // the checkout meets the same sale again.
    const QString uuid = m_draft ? m_draft->uuid : QString();
    m_draft = makeReceipt(sale, 0, m_clock);
    if (!uuid.isEmpty())
        m_draft->uuid = uuid;
    double card = 0;
    // Rounded at each addition, so card parts of 0.1 and 0.2 charge exactly 0.3.
    for (const Payment &payment : std::as_const(m_draft->payments))
        if (payment.method == QLatin1String("card"))
            card = roundMoney(card + payment.amount);
    m_checkout.startPayment(*m_draft, card, cashierName);
}

std::optional<Receipt> TerminalSale::paid(const QJsonObject &result) const
{
    if (!m_draft || !m_checkout.paymentShown())
        return std::nullopt;
    Receipt receipt = *m_draft;
    for (Payment &payment : receipt.payments)
        if (payment.method == QLatin1String("card"))
            payment.terminal = result;
    receipt.createdAt = m_clock.nowIso();
    return receipt;
}

void TerminalSale::recorded()
{
    m_checkout.paymentRecorded();
    m_draft.reset();
}

QString TerminalSale::openSale() const
{
    if (!m_draft)
        return {};
    return m_checkout.purchaseOpen(m_draft->uuid) ? m_draft->uuid : QString();
}

} // namespace kassa
