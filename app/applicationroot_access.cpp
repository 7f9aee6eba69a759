// Linking the till to a shop and unlinking it, and the root's part of a logout.

#include "app/applicationroot.h"
#include "app/salescreens.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/salescreenmodel.h"

namespace kassa {

void ApplicationRoot::onDone(const DeviceLink &link)
{
    // The link must survive a restart; a till linked in memory only would ask to be linked again and
    // the owner would register a second device.
    m_store->setKV(QStringLiteral("device"), link.toJson());
    deleteKV(QStringLiteral("bootstrap"));
    deleteKV(QStringLiteral("cashiers"));
    m_sync->clearRevoked();
    // A new link starts without a cashier: whoever sold before logs in again (and opens a new shift).
    if (m_session->cashier()) {
        m_screens->holdOpenCart();
        m_session->forgetCashier();
    }
    setDevice(link);
}

void ApplicationRoot::onUnlink()
{
    deleteKV(QStringLiteral("device"));
    deleteKV(QStringLiteral("bootstrap"));
    deleteKV(QStringLiteral("cashiers"));
    m_session->forgetCashier();
    m_boot.reset();
    setDevice(std::nullopt);
}

bool ApplicationRoot::hasPrinter() const
{
    return m_settings.printer.value(QLatin1String("kind")).toString() != QLatin1String("none");
}

void ApplicationRoot::onLogout()
{
    if (!m_session->cashier())
        return;
    // The shift report goes to the printer in the background when the settings ask for it.
    if (m_screens->sale() && m_settings.printSessionReport && hasPrinter())
        m_records->printShiftReport(m_screens->sale()->openedAt());
    m_session->logout();
    onSync();
}

} // namespace kassa
