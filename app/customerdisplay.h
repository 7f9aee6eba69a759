#pragma once

// The customer display of the till: the sale screen's frames go to the one display queue with the
// stored display settings, or, for a second monitor, to the window that shows them. The settings also
// give the sale screen's feed the display's width and kind.

#include "display/displayqueue.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace kassa {

class Clock;
class DisplayQueue;
class Language;
class SaleDisplay;
class SaleScreenModel;

class CustomerDisplay : public QObject {
    Q_OBJECT
    // The second-monitor display: whether it is switched on, the monitor's name (some platforms name
    // none), and the frame it shows (l1, l2, amount, lamp; empty without a sale screen).
    Q_PROPERTY(bool screenOn READ screenOn NOTIFY settingsChanged)
    Q_PROPERTY(QString screenName READ screenName NOTIFY settingsChanged)
    Q_PROPERTY(QVariantMap frame READ frame NOTIFY frameChanged)
    // The same sale laid out for a monitor (SaleDisplay::monitor); phase "idle" without a sale screen.
    Q_PROPERTY(QVariantMap monitor READ monitor NOTIFY frameChanged)

public:
    CustomerDisplay(Clock &clock, Language &language, SerialWrite write, QObject *parent = nullptr);

    // The stored display settings (`vfd`).
    void setSettings(const QJsonObject &vfd);
    // The sale screen whose frames are shown; null without one.
    void setSale(SaleScreenModel *sale);

    [[nodiscard]] bool screenOn() const;
    [[nodiscard]] QString screenName() const;
    [[nodiscard]] QVariantMap frame() const;
    [[nodiscard]] QVariantMap monitor() const;
    [[nodiscard]] DisplayQueue &queue() const { return *m_queue; }

Q_SIGNALS:
    void settingsChanged();
    void frameChanged();

private:
    void follow();
    void show();

    Clock &m_clock;
    Language &m_language;
    DisplayQueue *m_queue; // a child
    QJsonObject m_vfd;
    QPointer<SaleDisplay> m_saleDisplay; // a child of the sale screen
};

} // namespace kassa
