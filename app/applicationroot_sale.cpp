// The sale session: the catalog index built off the event thread, one sale screen model per login fed
// with the session's data, finished sales stored and printed, the open cart kept when a session ends.

#include "app/adminpanelmodel.h"
#include "app/applicationroot.h"
#include "app/saledisplay.h"
#include "app/saleprinting.h"
#include "catalog/barcodeindex.h"
#include "catalog/pricetiers.h"
#include "core/log/log.h"
#include "core/records/card.h"
#include "core/records/receipt.h"
#include "core/store/localstore.h"
#include "sale/receiptcards.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"
#include "shift/cashdrawer.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace kassa {

namespace {

// Keeps one SaleScreenModel in step with the root's cashier, catalog, clients and cards. A catalog
// is indexed on a worker thread and handed to the open model when ready, while a model created
// later takes the current index from its session. The model reaches back into the root through the
// session's callbacks, which store receipts and refunds, print and open the admin panel.
// updateSaleScreen creates, refreshes or drops the model, depending on m_cashier.
BarcodeIndex indexFromJson(const QJsonArray &items)
{
    return buildBarcodeIndex(std::make_shared<const std::vector<CatalogItem>>(catalogItemsFromJson(items)));
}

std::vector<Card> cardsFromJson(const QJsonArray &json)
{
    std::vector<Card> list;
    list.reserve(static_cast<std::size_t>(json.size()));
    for (const QJsonValue &card : json)
        list.push_back(Card::fromJson(card.toObject()));
    return list;
}

} // namespace

// Without a bootstrap the shop's list is empty, and sessionTiers gets only the catalog's tiers to
// work with.
std::vector<PriceTier> ApplicationRoot::tiers() const
{
    return sessionTiers(
        priceTiersFromJson(m_priceTiers), priceTiersFromJson(m_boot ? m_boot->shopPriceTiers : QJsonArray()));
}

// Tiers and quick sections are set before the rebuild, because rebuildIndex passes them to the
// sale model together with the finished index.
void ApplicationRoot::applyCatalog(const QJsonObject &catalog, const QString &at)
{
    // The items live once, as the index's records; the JSON list only feeds the rebuild.
    const QJsonArray items = catalog.value(QStringLiteral("items")).toArray();
    m_itemCount = static_cast<int>(items.size());
    m_priceTiers = catalog.value(QStringLiteral("priceTiers")).toArray();
    m_quickSections = catalog.value(QStringLiteral("quickSections")).toArray();
    m_catalogUpdatedAt = at;
    rebuildIndex(items);
}

QCoro::Task<void> ApplicationRoot::rebuildIndex(QJsonArray items)
{
    QPointer<ApplicationRoot> self(this);
    // Marks this rebuild as the newest. If catalog 2 arrives while catalog 1 is still being
    // indexed, job 1 finds 1 != 2 after its wait and drops its result, even when it finishes last.
    const int generation = ++m_indexGeneration;
    // Mapping and indexing thousands of items takes longer than a frame: never on the event thread.
    // (The future is a named variable: g++ 12 mishandles temporaries inside a co_await expression.)
    QFuture<BarcodeIndex> job = QtConcurrent::run(indexFromJson, std::move(items));
    BarcodeIndex index = co_await job;
    if (!self || generation != m_indexGeneration)
        co_return;
    m_index = std::move(index);
    if (m_sale)
        m_sale->setCatalog(m_index, tiers(), m_quickSections);
    Q_EMIT indexReady();
}

// Can be called after any change of state: it compares the model with the root and passes on just
// what differs.
void ApplicationRoot::updateSaleScreen()
{
    if (!m_cashier) {
        if (m_sale) {
            // Deletion waits for the event loop, since the call may come from one of the model's
            // own signals. The pointers are cleared at once, so listeners to saleChanged already
            // see no sale.
            m_sale->deleteLater();
            m_sale = nullptr;
            m_saleDisplay = nullptr;
            Q_EMIT saleChanged();
        }
        return;
    }
    if (!m_sale) {
        SaleSession session;
        session.cashier = *m_cashier;
        session.boot = m_boot.value_or(Bootstrap());
        session.index = m_index;
        session.tiers = tiers();
        session.quickSections = m_quickSections;
        session.cards = cardsFromJson(m_cards);
        session.clients = m_clients;
        session.demo = demo();
        session.touch = m_settings.touch;
        session.store = m_store;
        session.storeReceipt = [this](const Receipt &receipt) { onReceipt(receipt); };
        session.storeRefund = [this](const Receipt &receipt, const RefundRequest &request,
                                  const QJsonObject &approver) { onRefund(receipt, request, approver); };
        session.syncNow = [this]() -> QCoro::Task<void> { return onSync(); };
        session.printCopy
            = [this](const Receipt &receipt) { m_printing->copy(receipt, m_cashier.value_or(QJsonObject())); };
        // The cashier is read when the paper is made, not captured at login, so a later change of
        // m_cashier is respected.
        session.receiptPaper = [this](const std::variant<Receipt, Refund> &record) {
            return m_printing->paper(record, m_cashier.value_or(QJsonObject()));
        };
        session.openAdmin = [this](SaleScreenModel &screen) -> QObject * {
            AdminHooks hooks;
            hooks.store = m_store;
            hooks.verifyAdmin = [this](QString pin) { return verifyAdmin(std::move(pin)); };
            hooks.cashMove = [this](const QString &kind, double amount, const QJsonObject &admin) {
                onCashMove(kind, amount, admin);
            };
            hooks.kickDrawer = [this] { kickDrawer(); };
            hooks.canKick = hasPrinter();
            hooks.terminals = screen.session().terminals;
            return openAdminPanel(screen, std::move(hooks), m_clock);
        };
        session.terminals = terminalOps();
        // The session already carries these cards; noting them here keeps the next call from
        // sending them again.
        m_cardsSeen = m_cards;
        m_sale = new SaleScreenModel(std::move(session), m_clock, m_language, this);
        m_sale->setTonePlayer(m_tones);
        m_saleDisplay = new SaleDisplay(*m_sale, m_language, m_clock);
        // The printer work of a sale belongs to the root: a logout straight after must not drop it.
        connect(m_sale, &SaleScreenModel::saleCompleted, this,
            [this, sale = m_sale](const Receipt &receipt) { m_printing->afterSale(receipt, sale->cashier()); });
        Q_EMIT saleChanged();
        return;
    }
    if (m_sale->session().cashier != *m_cashier)
        m_sale->setCashier(*m_cashier);
    if (m_sale->session().clients != m_clients)
        m_sale->setClients(m_clients);
    if (m_cardsSeen != m_cards) {
        m_cardsSeen = m_cards;
        m_sale->setCards(cardsFromJson(m_cards));
    }
}

// The receipt is stored first: if putReceipt throws, the pending count and the cards stay
// unchanged.
void ApplicationRoot::onReceipt(const Receipt &receipt)
{
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    m_store->putReceipt(receipt.toJson());
    qCInfo(lcRoot) << "receipt" << receipt.receiptNo << "stored";
    ++m_pendingCount;
    if (receipt.card) {
        // m_cards now differs from m_cardsSeen, which makes the next updateSaleScreen pass the new
        // cards to the model.
        m_cards = cardsAfterReceipt(m_cards, receipt);
        cacheKV(QStringLiteral("cards"), m_cards);
    }
    changed();
    onSync();
}

// True means no open cart is left to lose, either because it was held or because there was none.
// False means hold() failed.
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
