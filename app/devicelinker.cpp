/*
 * Checks the setup fields, asks the server through m_linking and hands the answer to the linked
 * hook. m_busy keeps a second request out while the first waits, and changed() tells the screen
 * about each new busy or error state.
 */
#include "app/devicelinker.h"

#include "core/i18n/translator.h"
#include "core/log/log.h"
#include "core/store/localstore.h"

#include <QPointer>
#include <QUrl>

namespace kassa {

DeviceLinker::DeviceLinker(Language &language, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_language(language)
    , m_hooks(std::move(hooks))
{
}

QCoro::Task<void> DeviceLinker::link(QString login, QString password, QString tillName)
{
    const auto t = [this](const char *key) { return Translator::t(m_language.lang(), QString::fromLatin1(key)); };
    if (m_busy)
        co_return;
    // The password is not trimmed, as spaces may belong to it: a login of one space counts as
    // empty, a password of one space does not.
    if (login.trimmed().isEmpty() || password.isEmpty() || tillName.trimmed().isEmpty()) {
        m_error = t("fillAllFields");
        Q_EMIT changed();
        co_return;
    }
    // Ends silently; an error shown earlier stays.
    if (!m_linking || !m_hooks.ready || !m_hooks.ready())
        co_return;
    QPointer<DeviceLinker> self(this);
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    std::optional<DeviceLink> link;
    QString failure;
    try {
        link = co_await m_linking(login.trimmed(), password, tillName.trimmed());
    } catch (const ApiError &error) {
        // 401 and 403 get translated texts; any other status, such as 500, shows the error's own
        // message.
        failure = error.status == 401 ? t("wrongLogin") : error.status == 403 ? t("linkForbidden") : error.message;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (link) {
        // Linking succeeds only once the hook has kept the link. A StoreError falls through to the
        // same ending as a refused login.
        try {
            m_hooks.linked(*link);
            qCInfo(lcRoot) << "the till is linked to" << QUrl(link->serverUrl).host();
            m_error.clear();
            Q_EMIT changed();
            co_return;
        } catch (const StoreError &error) {
            failure = error.message;
        }
    }
    m_error = failure;
    qCWarning(lcRoot) << "linking failed:" << failure;
    Q_EMIT changed();
}

void DeviceLinker::submit(const QString &login, const QString &password, const QString &tillName)
{
    link(login, password, tillName);
}

} // namespace kassa
