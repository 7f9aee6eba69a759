#pragma once

// The customer display's frames for one sale screen: it follows the screen's cart, payment and last
// sale, the interface language and the display's width and kind, and plans each frame on the till's
// clock. Made with the sale screen and gone with it.

#include <QObject>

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

    // The configured width and kind; the frame follows at once.
    void setDisplay(int width, bool led);
    [[nodiscard]] DisplayFeed &feed() { return *m_feed; }

private:
    void update();

    SaleScreenModel &m_sale;
    Language &m_language;
    DisplayFeed *m_feed; // a child
    int m_width = 0;
    bool m_led = false;
};

} // namespace kassa
