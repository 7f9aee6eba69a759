// The customer display: every frame of the sale screen goes to the one display queue with the stored
// display settings (or, for a second monitor, to the window that shows it); the settings also give
// the sale screen the display's width and kind.

#include "applicationroot.h"
#include "displayfeed.h"
#include "displayqueue.h"
#include "displaysettings.h"
#include "salescreenmodel.h"
#include "serialcommands.h"

namespace kassa {

void ApplicationRoot::setUpDisplay()
{
    m_displayQueue = new DisplayQueue(m_clock, serialWriteVia(*m_devices), this);
    const auto follow = [this] {
        if (!m_sale) {
            Q_EMIT customerFrameChanged();
            return;
        }
        const DisplaySettings display = DisplaySettings::fromJson(m_settings.vfd);
        // A new width or kind gives a new frame, which arrives through frameChanged.
        m_sale->setDisplay(display.lineWidth(), display.isLed());
        showOnDisplay();
    };
    connect(this, &ApplicationRoot::settingsChanged, this, follow);
    connect(this, &ApplicationRoot::saleChanged, this, [this, follow] {
        if (m_sale)
            connect(&m_sale->displayFeed(), &DisplayFeed::frameChanged, this, &ApplicationRoot::showOnDisplay,
                Qt::UniqueConnection);
        follow();
    });
}

void ApplicationRoot::showOnDisplay()
{
    if (m_sale)
        m_displayQueue->show(DisplaySettings::fromJson(m_settings.vfd), m_sale->displayFeed().frame());
    Q_EMIT customerFrameChanged();
}

bool ApplicationRoot::customerScreenOn() const
{
    const DisplaySettings display = DisplaySettings::fromJson(m_settings.vfd);
    return display.enabled && display.isScreen();
}

QString ApplicationRoot::customerScreen() const
{
    return DisplaySettings::fromJson(m_settings.vfd).screen;
}

QVariantMap ApplicationRoot::customerFrame() const
{
    return m_sale ? m_sale->displayFeed().frameMap() : QVariantMap();
}

} // namespace kassa
