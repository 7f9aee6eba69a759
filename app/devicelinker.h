#pragma once

// The setup screen's linking of the till to a shop with the owner's login: the fields checked, the
// server asked, and the new link handed on; busy while the server is asked, the error to show after.

#include "core/server/backend.h"
#include "core/settings/appsettings.h"

#include <QObject>
#include <functional>

namespace kassa {

class Language;

// Links the till with the owner's login: the new device link, or ApiError. Provided by the server client.
using DeviceLinking = std::function<QCoro::Task<DeviceLink>(QString login, QString password, QString tillName)>;

class DeviceLinker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    struct Hooks {
        // Whether a link could be kept now (the store is open).
        std::function<bool()> ready;
        // Keeps the new link (stored, so that it survives a restart); throws StoreError when it could
        // not be stored, which the setup screen shows.
        std::function<void(const DeviceLink &)> linked;
    };

    DeviceLinker(Language &language, Hooks hooks, QObject *parent = nullptr);

    void setLinking(DeviceLinking linking) { m_linking = std::move(linking); }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString error() const { return m_error; }

    QCoro::Task<void> link(QString login, QString password, QString tillName);
    Q_INVOKABLE void submit(const QString &login, const QString &password, const QString &tillName);

Q_SIGNALS:
    void changed();

private:
    Language &m_language;
    Hooks m_hooks;
    DeviceLinking m_linking;
    bool m_busy = false;
    QString m_error;
};

} // namespace kassa
