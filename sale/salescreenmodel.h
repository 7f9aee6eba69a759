#pragma once

// The state of the sale screen for one logged-in cashier: the cart, the card side, the active price
// tier, the search field and what an entered code resolves to, the one open dialog, the banner of
// the last sale, the demo strip and the customer display's frame. The QML screen only draws it.

#include "catalog/barcodeindex.h"
#include "catalog/catalogitem.h"
#include "catalog/pricetiers.h"
#include "catalog/quickitems.h"
#include "catalog/rights.h"
#include "catalog/screenline.h"
#include "core/money/money.h"
#include "core/records/bootstrap.h"
#include "core/records/card.h"
#include "core/records/jsonfields.h"
#include "sale/cardcheckout.h"
#include "sale/cartmodel.h"
#include "sale/demoaids.h"
#include "sale/lastsale.h"
#include "sale/lineedits.h"
#include "sale/receiptmaking.h"
#include "sale/refunddesk.h"
#include "sale/refundrules.h"
#include "sale/saledialog.h"
#include "sale/searchfield.h"
#include "sale/tierselection.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>
#include <variant>

namespace kassa {

class CardState;
class Clock;
class HeldListModel;
struct StoreError;
class LocalStore;
class PaymentModel;
class QuickItems;
class ReceiptHistoryModel;
class RefundDialogModel;
struct HeldSale;
class Language;
class TerminalSale;
class TonePlayer;
enum class Sound;

class SaleScreenModel;

// The property types are complete where the meta-object is generated.
Q_MOC_INCLUDE("catalog/quickitems.h")
Q_MOC_INCLUDE("sale/cardstate.h")
Q_MOC_INCLUDE("sale/heldlistmodel.h")
Q_MOC_INCLUDE("sale/paymentmodel.h")

// What the application root hands the sale screen at login.
struct SaleSession {
    QJsonObject cashier;
    Bootstrap boot;
    BarcodeIndex index;
    std::vector<PriceTier> tiers;
    QJsonArray quickSections;
    std::vector<Card> cards;
    QJsonArray clients;
    bool demo = false;
    bool touch = false;
    bool forgivingSearch = true; // the search and the client search forgive layout, script and a typo
    std::shared_ptr<LocalStore> store; // receipt numbers and held sales
    // Writes a finished receipt (the root's onReceipt); throws StoreError.
    std::function<void(const Receipt &)> storeReceipt;
    // Records a refund (the root's onRefund: store, toast, sync, drawer, refund receipt); throws
    // StoreError. approver: `id` and `name`, or empty.
    std::function<void(const Receipt &, const RefundRequest &, const QJsonObject &approver)> storeRefund;
    // One sync pass, awaited by the history's "send pending".
    std::function<QCoro::Task<void>()> syncNow;
    // Prints a copy of a stored receipt (or says there is no printer).
    std::function<void(const Receipt &receipt)> printCopy;
    // A stored receipt or refund drawn as the printer gets it, for the history's paper view.
    std::function<QImage(const std::variant<Receipt, Refund> &record)> receiptPaper;
    // The administrator screen of the "admin" dialog, made by the root each time it opens (a child of
    // the screen, deleted when the dialog closes, so its approval goes with it). None: no such screen.
    std::function<QObject *(SaleScreenModel &screen)> openAdmin;
    // The card side on the bank terminals, made once for the screen (its parent). None: a card part
    // is taken as the cashier entered it.
    std::function<CardCheckout *(QObject *parent)> checkout;
};

class SaleScreenModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kassa::CartModel *cart READ cartModel CONSTANT)
    Q_PROPERTY(kassa::CardState *cards READ cardModel CONSTANT)
    Q_PROPERTY(kassa::PaymentModel *payment READ paymentModel CONSTANT)
    Q_PROPERTY(kassa::HeldListModel *held READ heldModel CONSTANT)
    // The receipts history and the refund dialog.
    Q_PROPERTY(kassa::RefundDesk *refunds READ refundDesk CONSTANT)
    // The administrator screen while open; null otherwise. The application makes it: this layer
    // knows it only as an object.
    Q_PROPERTY(QObject *admin READ adminObject NOTIFY dialogChanged)
    Q_PROPERTY(kassa::QuickItems *quick READ quickModel CONSTANT)
    Q_PROPERTY(int heldCount READ heldCount NOTIFY heldCountChanged)
    Q_PROPERTY(QString shopName READ shopName CONSTANT)
    Q_PROPERTY(QString pointOfSaleName READ pointOfSaleName NOTIFY cashierChanged)
    Q_PROPERTY(QString cashierName READ cashierName NOTIFY cashierChanged)
    Q_PROPERTY(QString cashierInitials READ cashierInitials NOTIFY cashierChanged)
    Q_PROPERTY(bool demo READ demo CONSTANT)
    // The price tier, the line edits and the search field: parts of the screen with their own state.
    Q_PROPERTY(kassa::TierSelection *tier READ tierSelection CONSTANT)
    Q_PROPERTY(kassa::LineEdits *lines READ lineEdits CONSTANT)
    Q_PROPERTY(kassa::SearchField *search READ searchObject CONSTANT)
    Q_PROPERTY(kassa::SaleDialog::Kind dialog READ dialog NOTIFY dialogChanged)
    // The items of one code for the PickBarcode dialog, as the results list shows them.
    Q_PROPERTY(QVariantList picks READ picks NOTIFY dialogChanged)
    // The banner of the last sale, and demo mode's aids.
    Q_PROPERTY(kassa::LastSale *lastSale READ lastSaleModel CONSTANT)
    Q_PROPERTY(kassa::DemoAids *demoAids READ demoAidsModel CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY catalogChanged)
    Q_PROPERTY(QString itemCountText READ itemCountText NOTIFY catalogChanged)
    Q_PROPERTY(QJsonObject cashier READ cashier NOTIFY cashierChanged)
    Q_PROPERTY(int quickSectionCount READ quickSectionCount NOTIFY catalogChanged)
    Q_PROPERTY(int quickItemRefs READ quickItemRefs NOTIFY catalogChanged)
    Q_PROPERTY(QString openedAt READ openedAt CONSTANT)

public:
    SaleScreenModel(SaleSession session, Clock &clock, Language &language, QObject *parent = nullptr);
    ~SaleScreenModel() override;

    // Null: silent (tests, or a till without speakers).
    void setTonePlayer(TonePlayer *player) { m_tones = player; }

    // A new catalog or card list from the root's refresh.
    void setCatalog(BarcodeIndex index, std::vector<PriceTier> tiers, QJsonArray quickSections);
    void setCards(std::vector<Card> cards);
    // The shop's setting, changed while the screen is open.
    void setForgivingSearch(bool forgiving);
    void setClients(QJsonArray clients)
    {
        m_session.clients = clients;
        m_demo->setClients(std::move(clients));
    }
    // The re-check brought a new record of the same cashier: rights take effect at once.
    void setCashier(const QJsonObject &cashier);
    void setPaymentOpen(bool open);
    void showLastSale(int receiptNo, double total, double change, bool hadCash = true)
    {
        m_lastSale->show(receiptNo, total, change, hadCash);
    }
    // A full disk in the cashier's language; any other failure with the store's own message.
    void toastStoreFailure(const StoreError &error);

    [[nodiscard]] CartModel &cart() { return *m_cart; }
    [[nodiscard]] CardState &cardState() { return *m_cardState; }
    [[nodiscard]] CartModel *cartModel() const { return m_cart.get(); }
    [[nodiscard]] CardState *cardModel() const { return m_cardState.get(); }
    [[nodiscard]] PaymentModel *paymentModel() const { return m_payment.get(); }
    [[nodiscard]] HeldListModel *heldModel() const { return m_held.get(); }
    [[nodiscard]] QuickItems *quickModel() const { return m_quick.get(); }
    [[nodiscard]] QObject *adminObject() const { return m_admin; }
    // The card side on the terminals; null without one.
    [[nodiscard]] CardCheckout *checkout() const { return m_checkout; }
    [[nodiscard]] RefundDesk &refunds() { return *m_refunds; }
    [[nodiscard]] RefundDesk *refundDesk() const { return m_refunds.get(); }
    [[nodiscard]] ReceiptHistoryModel *history() const { return m_refunds->history(); }
    [[nodiscard]] RefundDialogModel *refundDialog() const { return m_refunds->refund(); }
    [[nodiscard]] QuickItems &quick() { return *m_quick; }
    [[nodiscard]] PaymentModel &payment() { return *m_payment; }
    [[nodiscard]] HeldListModel &held() { return *m_held; }
    [[nodiscard]] int heldCount() const;
    [[nodiscard]] const SaleSession &session() const { return m_session; }

    [[nodiscard]] QString shopName() const { return m_session.boot.shop.name; }
    [[nodiscard]] QString pointOfSaleName() const;
    [[nodiscard]] QString cashierName() const { return fieldText(m_session.cashier, "name"); }
    [[nodiscard]] QString cashierInitials() const { return initialsOf(cashierName()); }
    [[nodiscard]] bool demo() const { return m_session.demo; }
    [[nodiscard]] TierSelection &tier() { return *m_tier; }
    [[nodiscard]] TierSelection *tierSelection() const { return m_tier.get(); }
    [[nodiscard]] LineEdits &lines() { return *m_lines; }
    [[nodiscard]] LineEdits *lineEdits() const { return m_lines.get(); }
    [[nodiscard]] SearchField &search() { return *m_search; }
    [[nodiscard]] SearchField *searchObject() const { return m_search.get(); }
    [[nodiscard]] SaleDialog::Kind dialog() const { return m_dialog; }
    [[nodiscard]] QVariantList picks() const;
    // What the customer display shows: the payment dialog is open, and the total the customer sees
    // (the sale being paid, else the cart, after the card discount and the bonus). customerViewChanged tells when
    // any of it, the cart or the last sale changes.
    [[nodiscard]] bool paymentOpen() const { return m_paymentOpen; }
    [[nodiscard]] double customerTotal() const;
    [[nodiscard]] LastSale &lastSale() { return *m_lastSale; }
    [[nodiscard]] LastSale *lastSaleModel() const { return m_lastSale.get(); }
    [[nodiscard]] DemoAids &demoAids() { return *m_demo; }
    [[nodiscard]] DemoAids *demoAidsModel() const { return m_demo.get(); }
    [[nodiscard]] int itemCount() const { return static_cast<int>(m_session.index.items().size()); }
    [[nodiscard]] QString itemCountText() const { return formatCount(itemCount()); }
    [[nodiscard]] QJsonObject cashier() const { return m_session.cashier; }
    [[nodiscard]] int quickSectionCount() const { return static_cast<int>(m_session.quickSections.size()); }
    [[nodiscard]] int quickItemRefs() const { return kassa::quickItemRefs(m_session.quickSections); }
    [[nodiscard]] QString openedAt() const { return m_openedAt; }
    [[nodiscard]] bool hasRight(const QString &right) const { return kassa::hasRight(m_session.cashier, right); }
    [[nodiscard]] std::optional<CatalogItem> itemById(const QString &id) const { return m_session.index.itemById(id); }

    // Enter in the search field: item, then card, then scale label, else not found.
    Q_INVOKABLE void submitCode();
    // A row of the results list, or of the shared-code choice.
    Q_INVOKABLE void addSearchResult(int row);
    Q_INVOKABLE void choosePicked(int row);
    // Items chosen in the quick items dialog, by `_id`, each with quantity 1.
    void addItemsById(const QStringList &ids);
    Q_INVOKABLE void addUniversal(const QString &name, double price, double qty);

    // A dialog without inputs of its own (Qty, Price, PickBarcode, Receipts and Refund open below).
    Q_INVOKABLE void openDialog(kassa::SaleDialog::Kind kind);
    // The receipts history, unsent receipts first or not; approver (`id`, `name`): the administrator
    // who opened it approves its refunds.
    Q_INVOKABLE void openReceipts(bool unsentFirst, const QJsonObject &approver = {});
    void openRefund(const Receipt &receipt, const QJsonObject &approver);
    Q_INVOKABLE void closeDialog();
    // A function key pressed while no dialog is open; true when the screen handled it.
    Q_INVOKABLE bool functionKey(int key);
    Q_INVOKABLE void pay();

    // After a completed or held sale: empty cart, default tier, no card, seller or bonus.
    void resetSale();

    // The screen opened: held sales are loaded and, when there are any, the cashier is reminded.
    Q_INVOKABLE void opened();
    // F4 with lines, or the first step of a logout: the cart becomes a held sale. False when the
    // store refused it (the cart stays).
    Q_INVOKABLE bool hold();
    // A card payment or refund is waiting for the terminal: leaving now would abandon it.
    [[nodiscard]] bool terminalOperationRunning() const { return m_checkout && m_checkout->waiting(); }
    // The exit button: holds the cart, then warns while held sales exist; otherwise asks the root.
    Q_INVOKABLE void logout();
    // The warning's "log out anyway".
    Q_INVOKABLE void logoutAnyway();

Q_SIGNALS:
    void catalogChanged();
    void cashierChanged();
    void dialogChanged();
    void customerViewChanged();
    // kind "info", "ok" or "error"; the text is the dictionary key with its parameters.
    void toast(const QString &kind, const QString &key, const QVariantMap &params);
    void soundPlayed(const QString &sound);
    void keyboardToggleRequested();
    // Hand-offs the screen passes on: the payment dialog asks for the amount to pay; a sale paid
    // entirely by bonus completes without it.
    void heldCountChanged();
    // A sale was stored: the screen kicks the drawer for cash and prints when set to (the receipt's JSON).
    void saleCompleted(const kassa::Receipt &receipt);
    // The cashier leaves: the root records the session's end and shows the login.
    void logoutRequested();

private:
    void play(Sound sound);
    void addItems(const std::vector<CatalogItem> &items, double qty);
    // The cart, tier, card amounts and seller now, without a tender.
    // The sale as it stands, or as it was when the payment opened, with these tenders.
    [[nodiscard]] SaleSnapshot tendered(
        const QList<Payment> &payments, double change, const std::optional<Party> &customer) const;
    // The confirmed tender (or none, for a sale paid wholly by bonus) becomes a stored receipt.
    void completeSale(const QList<Payment> &payments, double change, const std::optional<Party> &customer);
    // The banner of the last sale and saleCompleted (printing, the drawer for a cash part).
    void announceSale(const Receipt &receipt);
    // The card part goes to the chosen terminal first; the sale is stored when it is charged.
    void startTerminalPayment();
    void finishTerminalPayment(const QJsonObject &result);
    void leaveTerminalPayment();
    // A stored receipt: the dialog closes, the cart empties, the banner shows it.
    void saleStored(const Receipt &receipt);
    // Closes whatever dialog is open, also those only their own buttons may leave.
    void endDialog();
    // Makes kind the open dialog (after its models were made).
    void showDialog(SaleDialog::Kind kind);
    void restoreHeld(const HeldSale &sale);
    void dropDialogModels();
    void dropAdmin();
    void setUpCheckout();
    // An open terminal outcome was stored as a sale: when it is the cart on screen, the cart is sold.
    void attemptSold(const Receipt &receipt);

    SaleSession m_session;
    Clock &m_clock;
    Language &m_language;
    TonePlayer *m_tones = nullptr;
    std::unique_ptr<CartModel> m_cart;
    std::unique_ptr<CardState> m_cardState;
    std::unique_ptr<PaymentModel> m_payment;
    std::unique_ptr<HeldListModel> m_held;
    // A child, dropped with deleteLater when its dialog closes (QML may still hold it then).
    QObject *m_admin = nullptr;
    CardCheckout *m_checkout = nullptr; // a child
    std::unique_ptr<TerminalSale> m_terminalSale; // with the card side only
    std::unique_ptr<QuickItems> m_quick;
    QSet<QString> m_scalePrefixes;
    std::unique_ptr<TierSelection> m_tier;
    std::unique_ptr<SearchField> m_search;
    std::unique_ptr<LineEdits> m_lines;
    std::unique_ptr<RefundDesk> m_refunds;
    SaleDialog::Kind m_dialog = SaleDialog::None;
    ItemList m_pickItems; // the PickBarcode dialog's items
    std::unique_ptr<LastSale> m_lastSale;
    std::unique_ptr<DemoAids> m_demo;
    QString m_openedAt;
    bool m_paymentOpen = false;
    // The sale as it stood when the payment dialog opened; kept until the dialog closes.
    std::optional<SaleSnapshot> m_paying;
};

} // namespace kassa
