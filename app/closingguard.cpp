#include "app/closingguard.h"

#include "core/log/log.h"

namespace kassa {

ClosingGuard::ClosingGuard(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

bool ClosingGuard::operationRefuses()
{
    if (!m_hooks.operationRunning())
        return false;
    Q_EMIT toast(QStringLiteral("error"), QStringLiteral("termOperationRunning"));
    return true;
}

void ClosingGuard::setWarning(int warning)
{
    m_warning = warning;
    Q_EMIT changed();
}

bool ClosingGuard::allowClose()
{
    if (operationRefuses())
        return false;
    if (m_confirmed)
        return true;
    // An unpaid cart counts as one more waiting customer: "close anyway" keeps it as a held sale.
    const int waiting = countHeld() + (m_hooks.cartHasLines() ? 1 : 0);
    if (waiting == 0)
        return true;
    setWarning(waiting);
    return false;
}

void ClosingGuard::dismiss()
{
    setWarning(0);
}

void ClosingGuard::quit()
{
    // Either refusal leaves the program open rather than lose the payment or the cart.
    if (operationRefuses() || !m_hooks.holdOpenCart()) {
        setWarning(0);
        return;
    }
    m_confirmed = true;
    m_warning = 0;
    qCInfo(lcRoot) << "quitting";
    Q_EMIT quitRequested();
}

} // namespace kassa
