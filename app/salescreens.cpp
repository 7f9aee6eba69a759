/*
 * Keeps at most one current sale screen in step with the login: update() creates it, feeds it or
 * drops it, depending on whether a cashier is logged in. A new screen receives its data together
 * with callbacks into the records, the printing and the administrator panel, so it needs no
 * knowledge of those objects. Terminal operations are built on request over a link that is created
 * once and then reused. Members are settled before saleChanged is emitted, so a listener reads the
 * new state.
 */
#include "app/salescreens.h"

#include "app/adminpanelmodel.h"
#include "app/checkoutcontroller.h"
#include "app/customerdisplay.h"
#include "app/referencedata.h"
#include "app/saleprinting.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/log/log.h"
#include "core/records/card.h"
#include "core/records/receipt.h"
#include "core/store/localstore.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"
#include "terminals/terminalhooks.h"
#include "terminals/terminaljournal.h"
#include "terminals/terminalops.h"

#include <QNetworkAccessManager>

namespace kassa {

SaleScreens::SaleScreens(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
}

// The base class would delete children only after this class's members, among them the terminal
// link and its network manager, had been destroyed; deleting the screens here reverses that order.
SaleScreens::~SaleScreens()
{
    // Sale screens (also one waiting for deleteLater) go while what they use lives.
    qDeleteAll(findChildren<SaleScreenModel *>(Qt::FindDirectChildrenOnly));
}

std::vector<PriceTier> SaleScreens::tiers() const
{
    const Bootstrap boot = m_parts.till().boot;
    return m_parts.reference.tiers(boot.shopPriceTiers);
}

void SaleScreens::catalogChanged()
{
    // Without a screen nothing is lost: open() reads the current index and tiers itself at the
    // next login.
    if (m_sale)
        m_sale->setCatalog(m_parts.reference.index(), tiers(), m_parts.reference.quickSections());
}

void SaleScreens::update()
{
    const std::optional<QJsonObject> &cashier = m_parts.session.cashier();
    if (!cashier) {
        if (m_sale) {
            // Deletion is deferred, but the pointers are cleared and the display let go at once,
            // so nothing here reaches the outgoing screen. The checkout is not deleted separately
            // because it goes with its parent.
            m_sale->deleteLater();
            m_sale = nullptr;
            m_parts.display.setSale(nullptr);
            m_checkout = nullptr;
            Q_EMIT saleChanged();
        }
        return;
    }
    if (!m_sale) {
        open();
        return;
    }
    ReferenceData &reference = m_parts.reference;
    // Each part is compared first, so an update that changed nothing leaves the open screen alone.
    if (m_sale->session().cashier != *cashier)
        m_sale->setCashier(*cashier);
    if (m_sale->session().clients != reference.clients())
        m_sale->setClients(reference.clients());
    // The raw JSON last handed over is compared, because the screen holds converted cards; the
    // conversion then runs only when the list really differs.
    if (m_cardsSeen != reference.cards()) {
        m_cardsSeen = reference.cards();
        m_sale->setCards(reference.cardList());
    }
}

void SaleScreens::open()
{
    const Till till = m_parts.till();
    ReferenceData &reference = m_parts.reference;
    SessionController &cashiers = m_parts.session;
    TillRecords &records = m_parts.records;
    SalePrinting &printing = m_parts.printing;
    // The reference captured here is bound to the records object, not to the local name, so the
    // callback stays valid after open() returns.
    const auto storeReceipt = [&records](const Receipt &receipt) { records.onReceipt(receipt); };
    const auto storeRefund = [&records](const Receipt &receipt, const RefundRequest &request,
                                 const QJsonObject &approver) { records.onRefund(receipt, request, approver); };

    SaleSession session;
    // Requires a logged-in cashier; update() returns before calling open() when there is none.
    session.cashier = *cashiers.cashier();
    session.boot = till.boot;
    session.index = reference.index();
    session.tiers = tiers();
    session.quickSections = reference.quickSections();
    session.cards = reference.cardList();
    session.clients = reference.clients();
    session.demo = till.demo;
    session.touch = till.touch;
    session.forgivingSearch = till.forgivingSearch;
    session.store = till.store;
    session.storeReceipt = storeReceipt;
    session.storeRefund = storeRefund;
    session.syncNow = m_parts.syncNow;
    // The cashier is looked up when the copy is asked for, not now, so changed cashier data is
    // used; an empty object serves if nobody is logged in.
    session.printCopy = [&printing, &cashiers](const Receipt &receipt) {
        printing.copy(receipt, cashiers.cashier().value_or(QJsonObject()));
    };
    session.receiptPaper = [&printing, &cashiers](const std::variant<Receipt, Refund> &record) {
        return printing.paper(record, cashiers.cashier().value_or(QJsonObject()));
    };
    session.openAdmin = [this, &records, &printing, &cashiers](SaleScreenModel &screen) -> QObject * {
        // The till as it is when the dialog opens: the printer may have changed since the login.
        const Till now = m_parts.till();
        AdminHooks hooks;
        hooks.store = now.store;
        hooks.verifyAdmin = [&cashiers](QString pin) { return cashiers.verifyAdmin(std::move(pin)); };
        hooks.cashMove = [&records](const QString &kind, double amount, const QJsonObject &admin) {
            records.onCashMove(kind, amount, admin);
        };
        hooks.kickDrawer = [&printing] { printing.kickDrawer(); };
        hooks.canKick = now.hasPrinter;
        hooks.terminals = m_checkout ? m_checkout->terminals() : TerminalOps();
        return openAdminPanel(screen, std::move(hooks), m_parts.clock);
    };
    // A factory that the screen calls with the parent it chooses. Until then m_checkout is null,
    // which is why the administrator panel falls back to empty terminal operations.
    session.checkout = [this, till, storeReceipt, storeRefund](QObject *parent) -> CardCheckout * {
        CheckoutHooks hooks;
        hooks.terminals = terminalOps();
        hooks.store = till.store;
        hooks.storeReceipt = storeReceipt;
        hooks.storeRefund = storeRefund;
        m_checkout = new CheckoutController(std::move(hooks), m_parts.clock, parent);
        return m_checkout;
    };
    // Matches the cards just put in the session, so the next update() does not send the same list
    // again.
    m_cardsSeen = reference.cards();
    m_sale = new SaleScreenModel(std::move(session), m_parts.clock, m_parts.language, this);
    m_sale->setTonePlayer(m_tones);
    m_parts.display.setSale(m_sale);
    // The printer work of a sale belongs to the till: a logout straight after must not drop it.
    connect(m_sale, &SaleScreenModel::saleCompleted, this,
        [&printing, sale = m_sale](const Receipt &receipt) { printing.afterSale(receipt, sale->cashier()); });
    Q_EMIT saleChanged();
}

TerminalOps SaleScreens::terminalOps()
{
    const Till till = m_parts.till();
    // The terminals' journal is written over the store, so with no store open the operations come
    // back empty.
    if (!till.store)
        return {};
    // Created on first need and kept across logins; the link refers to the network manager, so the
    // manager has to exist first and outlive it.
    if (!m_terminalLink) {
        m_terminalNetwork = std::make_unique<QNetworkAccessManager>();
        m_terminalLink
            = std::make_unique<TerminalLink>(TerminalLink { *m_terminalNetwork, m_parts.clock, nullptr, {}, {} });
    }
    // Renewed on every call, since the link outlives a single login and the till may have opened
    // another store meanwhile.
    m_terminalLink->store = till.store.get();
    SessionController &cashiers = m_parts.session;
    return terminalOpsFor(
        *m_terminalLink, *till.store, std::make_shared<TerminalJournal>(*till.store, m_parts.clock),
        till.boot.deviceName, [&cashiers](QString pin) { return cashiers.verifyAdmin(std::move(pin)); },
        &m_parts.language);
}

bool SaleScreens::cartHasLines() const
{
    return m_sale && m_sale->cart().count() > 0;
}

bool SaleScreens::holdOpenCart()
{
    // No screen or an empty cart counts as success: there is nothing to keep, and the caller may
    // go on.
    if (!cartHasLines())
        return true;
    if (!m_sale->hold()) {
        qCWarning(lcRoot) << "the open cart could not be kept as a held sale";
        return false;
    }
    qCInfo(lcRoot) << "the open cart was kept as a held sale";
    return true;
}

bool SaleScreens::terminalOperationRunning() const
{
    return m_sale && m_sale->terminalOperationRunning();
}

} // namespace kassa
