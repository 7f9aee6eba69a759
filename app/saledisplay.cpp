#include "app/saledisplay.h"

#include "core/i18n/translator.h"
#include "display/displayfeed.h"
#include "display/displayframe.h"
#include "sale/cartmodel.h"
#include "sale/salescreenmodel.h"

namespace kassa {

SaleDisplay::SaleDisplay(SaleScreenModel &sale, Language &language, Clock &clock)
    : QObject(&sale)
    , m_sale(sale)
    , m_language(language)
    , m_feed(new DisplayFeed(clock, this))
{
    connect(&sale, &SaleScreenModel::customerViewChanged, this, &SaleDisplay::update);
    connect(&language, &Language::langChanged, this, &SaleDisplay::update);
    update();
}

void SaleDisplay::setDisplay(int width, bool led)
{
    m_width = width;
    m_led = led;
    update();
}

void SaleDisplay::update()
{
    DisplaySituation situation;
    situation.lines = m_sale.cart().lines();
    situation.selectedKey = m_sale.cart().selectedKey();
    situation.afterDiscount = m_sale.customerTotal();
    situation.paymentOpen = m_sale.paymentOpen();
    situation.hasLastSale = m_sale.lastSale().visible();
    situation.lastTotal = m_sale.lastSale().total();
    situation.lastChange = m_sale.lastSale().change();
    situation.led = m_led;
    situation.width = m_width;
    situation.shopName = m_sale.shopName();
    situation.texts = DisplayTexts::forLanguage(m_language.lang());
    m_feed->show(displayPlanFor(situation));
}

} // namespace kassa
