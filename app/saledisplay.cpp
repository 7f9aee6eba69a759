/*
 * Turns the state of the sale screen into two views of the same moment: a planned frame handed to
 * the display feed, and a map for a monitor. The screen's view signal, a language change and new
 * display settings all end in one rebuild, which reads everything afresh instead of tracking what
 * changed. The feed gets a plan on each rebuild, while the monitor map is announced only when its
 * content differs.
 */
#include "app/saledisplay.h"

#include "core/i18n/translator.h"
#include "core/money/money.h"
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

void SaleDisplay::setDisplay(int width, bool led, bool monitor)
{
    m_width = width;
    m_led = led;
    m_monitorShown = monitor;
    update();
}

void SaleDisplay::update()
{
    // Both views are built from this one snapshot, so they cannot disagree about the cart or the
    // total.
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

    QVariantMap monitor;
    // Without a monitor the map stays at "idle", so after the first rebuild it compares equal
    // below and no signal goes out.
    if (!m_monitorShown) {
        monitor.insert(QStringLiteral("phase"), QStringLiteral("idle"));
    } else if (situation.hasLastSale && situation.lines.empty()) {
        // The finished sale shows only while the cart is empty: the first line of the next sale
        // moves the phase from "done" to "cart".
        monitor.insert(QStringLiteral("phase"), QStringLiteral("done"));
        monitor.insert(QStringLiteral("totalText"), formatMoney(situation.lastTotal));
        // With no change due the key is left out entirely, so a reader must expect it to be
        // absent.
        if (situation.lastChange > 0)
            monitor.insert(QStringLiteral("changeText"), formatMoney(situation.lastChange));
    } else if (!situation.lines.empty()) {
        QVariantList lines;
        for (const CartLine &line : situation.lines) {
            lines.append(QVariantMap { { QStringLiteral("name"), line.name },
                { QStringLiteral("qtyText"), formatQty(line.qty) + QLatin1Char(' ') + line.unit },
                { QStringLiteral("sumText"), formatAmount(lineSum(line.price, line.qty)) },
                { QStringLiteral("selected"), line.key == situation.selectedKey } });
        }
        monitor.insert(QStringLiteral("phase"), situation.paymentOpen ? QStringLiteral("pay") : QStringLiteral("cart"));
        monitor.insert(QStringLiteral("lines"), lines);
        monitor.insert(QStringLiteral("totalText"), formatMoney(situation.afterDiscount));
    } else {
        monitor.insert(QStringLiteral("phase"), QStringLiteral("idle"));
    }
    if (monitor != m_monitor) {
        m_monitor = monitor;
        Q_EMIT monitorChanged();
    }
}

} // namespace kassa
