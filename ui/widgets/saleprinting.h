#pragma once

// What happens at the printer after a sale: the drawer opens for cash, then the receipt prints when
// the till is set to print automatically. Both run in the background while the cashier goes on with
// the next sale; a failure shows as a toast and never touches the stored receipt.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace kassa {

class ApplicationRoot;
class DeviceBridge;

class SalePrinting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *app READ appObject WRITE setApp NOTIFY inputsChanged)
    Q_PROPERTY(QObject *devices READ devicesObject WRITE setDevices NOTIFY inputsChanged)

public:
    explicit SalePrinting(QObject *parent = nullptr);

    [[nodiscard]] QObject *appObject() const;
    void setApp(QObject *app);
    [[nodiscard]] QObject *devicesObject() const;
    void setDevices(QObject *devices);

    // receipt: the stored receipt; cashier: the logged-in cashier, whose point of sale wins.
    Q_INVOKABLE void afterSale(const QJsonObject &receipt, const QJsonObject &cashier);

Q_SIGNALS:
    void inputsChanged();
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    QCoro::Task<void> run(QJsonObject receipt, QJsonObject cashier);
    // The printer's own message on failure.
    QCoro::Task<std::optional<QString>> send(QJsonObject target, QByteArray bytes);

    QPointer<ApplicationRoot> m_app;
    QPointer<DeviceBridge> m_devices;
};

} // namespace kassa
