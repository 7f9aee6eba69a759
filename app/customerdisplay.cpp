/*
 * Passes the sale screen's frames to the display queue and to the second monitor's properties. New
 * settings and a new sale screen both go through follow(), which fits the feed to the display and
 * then calls show() to queue the current frame and announce it. Without a sale screen nothing is
 * queued.
 */
#include "app/customerdisplay.h"

#include "app/saledisplay.h"
#include "display/displayfeed.h"
#include "display/displaysettings.h"
#include "sale/salescreenmodel.h"

namespace kassa {

CustomerDisplay::CustomerDisplay(Clock &clock, Language &language, SerialWrite write, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_language(language)
    , m_queue(new DisplayQueue(clock, std::move(write), this))
{
}

void CustomerDisplay::setSettings(const QJsonObject &vfd)
{
    m_vfd = vfd;
    Q_EMIT settingsChanged();
    follow();
}

void CustomerDisplay::setSale(SaleScreenModel *sale)
{
    // Created only when none is held, so setting the same sale again adds no second display and no
    // double connections. The QPointer turns null by itself when the sale screen deletes its
    // child.
    if (sale && !m_saleDisplay) {
        m_saleDisplay = new SaleDisplay(*sale, m_language, m_clock);
        connect(&m_saleDisplay->feed(), &DisplayFeed::frameChanged, this, &CustomerDisplay::show);
        connect(m_saleDisplay, &SaleDisplay::monitorChanged, this, &CustomerDisplay::frameChanged);
    } else if (!sale) {
        m_saleDisplay = nullptr; // it goes with its sale screen
    }
    follow();
}

void CustomerDisplay::follow()
{
    if (!m_saleDisplay) {
        Q_EMIT frameChanged();
        return;
    }
    const DisplaySettings display = DisplaySettings::fromJson(m_vfd);
    // A new width or kind gives a new frame, which arrives through frameChanged.
    m_saleDisplay->setDisplay(display.lineWidth(), display.isLed(), display.enabled && display.isScreen());
    // Needed even when setDisplay() gave no new frame: a change of port or speed alone must still
    // reach the queue.
    show();
}

void CustomerDisplay::show()
{
    if (m_saleDisplay)
        m_queue->show(DisplaySettings::fromJson(m_vfd), m_saleDisplay->feed().frame());
    Q_EMIT frameChanged();
}

bool CustomerDisplay::screenOn() const
{
    // Parsed from m_vfd on each call, so there is no second copy of the settings to keep in step.
    const DisplaySettings display = DisplaySettings::fromJson(m_vfd);
    return display.enabled && display.isScreen();
}

QString CustomerDisplay::screenName() const
{
    return DisplaySettings::fromJson(m_vfd).screen;
}

QVariantMap CustomerDisplay::frame() const
{
    return m_saleDisplay ? m_saleDisplay->feed().frameMap() : QVariantMap();
}

QVariantMap CustomerDisplay::monitor() const
{
    return m_saleDisplay ? m_saleDisplay->monitor()
                         : QVariantMap { { QStringLiteral("phase"), QStringLiteral("idle") } };
}

} // namespace kassa
