// Linking the till to a shop and unlinking it, and the root's part of a logout.

#include "app/applicationroot.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/salescreenmodel.h"

#include <QPointer>
#include <QUrl>

namespace kassa {

namespace {

QString t(const Language &language, const char *key)
{
    return Translator::t(language.lang(), QString::fromLatin1(key));
}

} // namespace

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
        holdOpenCart();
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

QCoro::Task<void> ApplicationRoot::linkDevice(QString login, QString password, QString tillName)
{
    if (m_linkBusy)
        co_return;
    if (login.trimmed().isEmpty() || password.isEmpty() || tillName.trimmed().isEmpty()) {
        m_linkError = t(m_language, "fillAllFields");
        Q_EMIT stateChanged();
        co_return;
    }
    if (!m_deviceLinking || !m_store)
        co_return;
    QPointer<ApplicationRoot> self(this);
    m_linkBusy = true;
    m_linkError.clear();
    Q_EMIT stateChanged();
    std::optional<DeviceLink> link;
    QString failure;
    try {
        link = co_await m_deviceLinking(login.trimmed(), password, tillName.trimmed());
    } catch (const ApiError &error) {
        failure = error.status == 401 ? t(m_language, "wrongLogin")
            : error.status == 403     ? t(m_language, "linkForbidden")
                                      : error.message;
    }
    if (!self)
        co_return;
    m_linkBusy = false;
    if (link) {
        try {
            onDone(*link);
            qCInfo(lcRoot) << "the till is linked to" << QUrl(link->serverUrl).host();
            m_linkError.clear();
            Q_EMIT stateChanged();
            co_return;
        } catch (const StoreError &error) {
            failure = error.message;
        }
    }
    m_linkError = failure;
    qCWarning(lcRoot) << "linking failed:" << failure;
    Q_EMIT stateChanged();
}

void ApplicationRoot::submitLink(const QString &login, const QString &password, const QString &tillName)
{
    linkDevice(login, password, tillName);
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
    if (m_sale && m_settings.printSessionReport && hasPrinter())
        m_records->printShiftReport(m_sale->openedAt());
    m_session->logout();
    onSync();
}

} // namespace kassa
