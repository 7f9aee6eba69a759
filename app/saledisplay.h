#pragma once

// The customer display's frames for one sale screen: it follows the screen's cart, payment and last
// sale, the interface language and the display's width and kind, and plans each frame on the till's
// clock. Made with the sale screen and gone with it.

#include <QObject>
#include <QVariantMap>

namespace kassa {

class Clock;
class DisplayFeed;
class Language;
class SaleScreenModel;

class SaleDisplay : public QObject {
    Q_OBJECT

public:
    // A child of the sale screen.
    SaleDisplay(SaleScreenModel &sale, Language &language, Clock &clock);

    // The configured width and kind, and whether a monitor shows the sale; the frame follows at once.
    void setDisplay(int width, bool led, bool monitor = false);
    [[nodiscard]] DisplayFeed &feed() { return *m_feed; }
    // The sale as a monitor shows it, not cut to a pole's lines: phase ("idle", "cart", "pay" or
    // "done"), lines (name, qtyText, sumText; the selected one marked), totalText, and after a
    // sale paid in cash changeText.
    [[nodiscard]] QVariantMap monitor() const { return m_monitor; }

Q_SIGNALS:
    void monitorChanged();

private:
    void update();

    SaleScreenModel &m_sale;
    Language &m_language;
    DisplayFeed *m_feed; // a child
    int m_width = 0;
    bool m_led = false;
    bool m_monitorShown = false; // the monitor's view is built only for a monitor
    QVariantMap m_monitor;
};

} // namespace kassa
