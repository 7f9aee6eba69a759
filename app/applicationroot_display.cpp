// The customer display: every frame of the sale screen goes to the one display queue with the stored
// display settings (or, for a second monitor, to the window that shows it); the settings also give
// the sale screen's display feed the display's width and kind.

#include "app/applicationroot.h"
#include "app/saledisplay.h"
#include "app/serialcommands.h"
#include "display/displayfeed.h"
#include "display/displayqueue.h"
#include "display/displaysettings.h"

namespace kassa {

void ApplicationRoot::setUpDisplay()
{
    m_displayQueue = new DisplayQueue(m_clock, serialWriteVia(*m_devices), this);
    const auto follow = [this] {
        if (!m_saleDisplay) {
            Q_EMIT customerFrameChanged();
            return;
        }
        const DisplaySettings display = DisplaySettings::fromJson(m_settings.vfd);
        // A new width or kind gives a new frame, which arrives through frameChanged.
        m_saleDisplay->setDisplay(display.lineWidth(), display.isLed());
        showOnDisplay();
    };
    connect(this, &ApplicationRoot::settingsChanged, this, follow);
    connect(this, &ApplicationRoot::saleChanged, this, [this, follow] {
        if (m_saleDisplay)
            connect(&m_saleDisplay->feed(), &DisplayFeed::frameChanged, this, &ApplicationRoot::showOnDisplay,
                Qt::UniqueConnection);
        follow();
    });
}

void ApplicationRoot::showOnDisplay()
{
    if (m_saleDisplay)
        m_displayQueue->show(DisplaySettings::fromJson(m_settings.vfd), m_saleDisplay->feed().frame());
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
    return m_saleDisplay ? m_saleDisplay->feed().frameMap() : QVariantMap();
}

} // namespace kassa
