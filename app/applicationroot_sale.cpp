// The sale session: the catalog index built off the event thread, one sale screen model per login fed
// with the session's data, finished sales stored and printed, the open cart kept when a session ends.

#include "app/adminpanelmodel.h"
#include "app/applicationroot.h"
#include "app/checkoutcontroller.h"
#include "app/customerdisplay.h"
#include "app/referencedata.h"
#include "app/saleprinting.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "catalog/pricetiers.h"
#include "core/log/log.h"
#include "core/records/card.h"
#include "core/records/receipt.h"
#include "core/store/localstore.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"
#include "shift/cashdrawer.h"

#include <QPointer>

namespace kassa {

std::vector<PriceTier> ApplicationRoot::tiers() const
{
    // Until a bootstrap is known the reference data gets an empty list of shop tiers.
    return m_reference->tiers(m_boot ? m_boot->shopPriceTiers : QJsonArray());
}

// Hands freshly loaded reference data to the open sale screen. With no sale open only the signals
// go out, since updateSaleScreen reads the same index, tiers and sections when it builds the next
// model.
void ApplicationRoot::referenceChanged()
{
    if (m_sale)
        m_sale->setCatalog(m_reference->index(), tiers(), m_reference->quickSections());
    Q_EMIT indexReady();
    changed();
}

// Brings the sale model in line with the session and can be called again at any time: no cashier
// drops the model, a cashier without a model builds one, and otherwise only the values that differ
// are pushed into the existing model.
void ApplicationRoot::updateSaleScreen()
{
    if (!m_session->cashier()) {
        if (m_sale) {
            // Deletion waits for the event loop, because the call may have come from the model
            // itself. The pointers are cleared before saleChanged, so its listeners already find
            // no sale.
            m_sale->deleteLater();
            m_sale = nullptr;
            m_display->setSale(nullptr);
            // The controller belongs to the parent given to the checkout factory below; the root
            // only forgets its pointer, which would otherwise dangle.
            m_checkout = nullptr;
            Q_EMIT saleChanged();
        }
        return;
    }
    if (!m_sale) {
        SaleSession session;
        session.cashier = *m_session->cashier();
        // A login without a bootstrap still gets a sale screen, built on an empty one.
        session.boot = m_boot.value_or(Bootstrap());
        session.index = m_reference->index();
        session.tiers = tiers();
        session.quickSections = m_reference->quickSections();
        session.cards = m_reference->cardList();
        session.clients = m_reference->clients();
        session.demo = demo();
        session.touch = m_settings.touch;
        session.store = m_store;
        session.storeReceipt = [this](const Receipt &receipt) { m_records->onReceipt(receipt); };
        session.storeRefund = [this](const Receipt &receipt, const RefundRequest &request,
                                  const QJsonObject &approver) { m_records->onRefund(receipt, request, approver); };
        session.syncNow = [this]() -> QCoro::Task<void> { return onSync(); };
        session.printCopy = [this](const Receipt &receipt) {
            // The cashier is looked up when the copy is printed, not when the session is built, so
            // a later setCashier is reflected.
            m_printing->copy(receipt, m_session->cashier().value_or(QJsonObject()));
        };
        session.receiptPaper = [this](const std::variant<Receipt, Refund> &record) {
            return m_printing->paper(record, m_session->cashier().value_or(QJsonObject()));
        };
        session.openAdmin = [this](SaleScreenModel &screen) -> QObject * {
            AdminHooks hooks;
            hooks.store = m_store;
            hooks.verifyAdmin = [this](QString pin) { return m_session->verifyAdmin(std::move(pin)); };
            hooks.cashMove = [this](const QString &kind, double amount, const QJsonObject &admin) {
                m_records->onCashMove(kind, amount, admin);
            };
            hooks.kickDrawer = [this] { m_printing->kickDrawer(); };
            hooks.canKick = hasPrinter();
            // The panel shares the checkout's terminal operations. Before the factory below has
            // run there is no controller, and the panel gets default-constructed operations.
            hooks.terminals = m_checkout ? m_checkout->terminals() : TerminalOps();
            return openAdminPanel(screen, std::move(hooks), m_clock);
        };
        // Called by the screen when it needs a checkout. terminalOps() binds to the store held at
        // that moment, and the controller is remembered in m_checkout so that the admin panel can
        // reach its terminals.
        session.checkout = [this](QObject *parent) -> CardCheckout * {
            CheckoutHooks hooks;
            hooks.terminals = terminalOps();
            hooks.store = m_store;
            hooks.storeReceipt = [this](const Receipt &receipt) { m_records->onReceipt(receipt); };
            hooks.storeRefund = [this](const Receipt &receipt, const RefundRequest &request,
                                    const QJsonObject &approver) { m_records->onRefund(receipt, request, approver); };
            m_checkout = new CheckoutController(std::move(hooks), m_clock, parent);
            return m_checkout;
        };
        // Remembers which cards this model was built with; the comparison at the end of this
        // method relies on it to push only a later change.
        m_cardsSeen = m_reference->cards();
        m_sale = new SaleScreenModel(std::move(session), m_clock, m_language, this);
        m_sale->setTonePlayer(m_tones);
        m_display->setSale(m_sale);
        // The printer work of a sale belongs to the root: a logout straight after must not drop it.
        connect(m_sale, &SaleScreenModel::saleCompleted, this,
            [this, sale = m_sale](const Receipt &receipt) { m_printing->afterSale(receipt, sale->cashier()); });
        // Emitted last, when the model, its tones, the display and the printing connection are all
        // in place for whoever reacts.
        Q_EMIT saleChanged();
        return;
    }
    // The model is kept and updated rather than rebuilt, so an unchanged cashier, client list or
    // card set causes no setter call.
    if (m_sale->session().cashier != *m_session->cashier())
        m_sale->setCashier(*m_session->cashier());
    if (m_sale->session().clients != m_reference->clients())
        m_sale->setClients(m_reference->clients());
    if (m_cardsSeen != m_reference->cards()) {
        m_cardsSeen = m_reference->cards();
        m_sale->setCards(m_reference->cardList());
    }
}

// True means no open cart is left to lose, which includes having no sale or an empty cart; false
// means the cart is still open and unsaved. It needs the live model, so it has to run before
// updateSaleScreen drops it.
bool ApplicationRoot::holdOpenCart()
{
    if (!m_sale || m_sale->cart().count() == 0)
        return true;
    if (!m_sale->hold()) {
        qCWarning(lcRoot) << "the open cart could not be kept as a held sale";
        return false;
    }
    qCInfo(lcRoot) << "the open cart was kept as a held sale";
    return true;
}

} // namespace kassa
