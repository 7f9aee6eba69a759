// The cash drawer from the root: cash moves recorded and sent, the drawer opened by hand, and the
// shift report printed at logout.

#include "app/applicationroot.h"
#include "app/pincache.h"
#include "app/saleprinting.h"
#include "app/sessioncontroller.h"
#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/salescreenmodel.h"
#include "shift/cashdrawer.h"
#include "shift/shiftreport.h"

namespace kassa {

bool ApplicationRoot::hasPrinter() const
{
    return m_settings.printer.value(QLatin1String("kind")).toString() != QLatin1String("none");
}

CashMove ApplicationRoot::onCashMove(const QString &kind, double amount, const QJsonObject &admin)
{
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    const CashMove move = CashMove::make(kind, amount, admin, m_clock);
    m_store->addCashMove(move.toJson());
    qCInfo(lcRoot) << "cash move" << kind << move.amount << "by" << move.userId << "stored";
    onSync();
    return move;
}

void ApplicationRoot::kickDrawer()
{
    m_printing->kickDrawer();
}

void ApplicationRoot::printShiftReport()
{
    if (!m_session->cashier() || !m_sale || !m_settings.printSessionReport || !hasPrinter() || !m_store)
        return;
    try {
        const ShiftReport report
            = computeShiftReport(*m_store, *m_session->cashier(), m_sale->openedAt(), m_clock.nowIso());
        m_printing->sessionReport(report, *m_session->cashier());
    } catch (const StoreError &error) {
        // The logout goes on; the cashier sees why no report came out.
        qCWarning(lcRoot) << "the shift report could not be read:" << error.message;
        Q_EMIT toast(
            QStringLiteral("error"), QStringLiteral("printFailed"), { { QStringLiteral("msg"), error.message } });
    }
}

} // namespace kassa
