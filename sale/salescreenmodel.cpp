/*
 * Runs the sale screen: it joins the cart, card, price tier, search, payment, held sales, refunds
 * and card terminals, and decides which single dialog is open. Codes and picks become cart lines;
 * pay() freezes them in a snapshot, and completeSale() or the terminal path turns that into a
 * stored receipt. The parts report back through signals connected in the constructor, and
 * m_session holds the data and hooks they share. Dialogs open through openDialog() or showDialog()
 * and end through closeDialog(), which may refuse, or endDialog(), which does not. The cart is
 * cleared after a successful store write, so a failure leaves the sale in place.
 */
#include "sale/salescreenmodel.h"

#include "catalog/rights.h"
#include "core/i18n/translator.h"
#include "core/log/log.h"
#include "core/money/money.h"
#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/cardstate.h"
#include "sale/codematch.h"
#include "sale/heldlistmodel.h"
#include "sale/heldsale.h"
#include "sale/paymentmodel.h"
#include "sale/receipthistorymodel.h"
#include "sale/receiptmaking.h"
#include "sale/refunddesk.h"
#include "sale/refunddialogmodel.h"
#include "sale/refundrules.h"
#include "sale/terminalsale.h"
#include "sale/toneplayer.h"

#include <QPointer>
#include <algorithm>

namespace kassa {

// The session is moved into m_session first, and the later initialisers read m_session, not the
// emptied parameter. Members are initialised in the order of their declaration, so m_session and
// m_cart have to be declared ahead of the members built from them.
SaleScreenModel::SaleScreenModel(SaleSession session, Clock &clock, Language &language, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_clock(clock)
    , m_language(language)
    , m_cart(std::make_unique<CartModel>())
    , m_cardState(std::make_unique<CardState>(clock))
    , m_payment(std::make_unique<PaymentModel>())
    , m_held(std::make_unique<HeldListModel>(m_session.store, clock))
    , m_quick(std::make_unique<QuickItems>())
    , m_tier(std::make_unique<TierSelection>())
    , m_search(std::make_unique<SearchField>([this](const CatalogItem &item) { return m_tier->price(item); }))
    , m_lines(std::make_unique<LineEdits>(
          *m_cart, language, [this](const QString &id) { return itemById(id); },
          [this](const QString &right) { return hasRight(right); }))
    , m_refunds(std::make_unique<RefundDesk>(RefundDeskHooks { m_session.store, m_session.storeRefund,
                                                 m_session.syncNow, m_session.printCopy, m_session.receiptPaper },
          clock))
    , m_lastSale(std::make_unique<LastSale>())
    , m_demo(std::make_unique<DemoAids>(
          m_session.demo, *m_cart, [this](const CatalogItem &item, double qty) { addItems({ item }, qty); }))
    , m_openedAt(isoFromMs(clock.nowMs()))
{
    m_demo->setCards(m_session.cards);
    m_demo->setClients(m_session.clients);
    m_refunds->setCashierName(cashierName());
    connect(m_refunds.get(), &RefundDesk::toast, this, &SaleScreenModel::toast);
    // An administrator refunding several receipts stays in the history, approved, until closing it.
    connect(m_refunds.get(), &RefundDesk::done, this, [this] {
        // backToHistory() has already put the history in place, so showDialog() is used:
        // openDialog() would drop the models and start a history without the approver. endDialog()
        // is used because closeDialog() may refuse.
        if (m_refunds->backToHistory())
            showDialog(SaleDialog::Receipts);
        else
            endDialog();
    });
    connect(m_refunds.get(), &RefundDesk::refundAsked, this, &SaleScreenModel::openRefund);
    // Parsed before setCatalog() below, which hands the prefixes to the search.
    m_scalePrefixes = parseScalePrefixes(m_session.boot.scalePrefixes);
    m_cardState->setCart(m_cart.get());
    m_cardState->setCards(m_session.cards);
    m_search->setForgiving(m_session.forgivingSearch);
    m_payment->setForgiving(m_session.forgivingSearch);
    setCatalog(m_session.index, m_session.tiers, m_session.quickSections);
    m_tier->setLocked(!hasRight(QStringLiteral("posChangeTier")));
    connect(m_tier.get(), &TierSelection::chosen, this, [this] {
        m_cart->repriceForTier(
            m_tier->active(), m_tier->defaultTier(), [this](const QString &id) { return itemById(id); });
        m_search->refresh(); // the results show tier prices
    });
    connect(m_tier.get(), &TierSelection::denied, this,
        [this] { Q_EMIT toast(QStringLiteral("error"), QStringLiteral("denyTier"), {}); });
    connect(m_lines.get(), &LineEdits::promptOpened, this,
        [this] { openDialog(m_lines->forQty() ? SaleDialog::Qty : SaleDialog::Price); });
    connect(m_lines.get(), &LineEdits::promptDone, this, &SaleScreenModel::closeDialog);
    connect(m_lines.get(), &LineEdits::denied, this,
        [this](const QString &key) { Q_EMIT toast(QStringLiteral("error"), key, {}); });

    connect(m_cart.get(), &CartModel::linesAdded, this, [this] { m_lastSale->hide(); });
    const auto viewChanged = [this] { Q_EMIT customerViewChanged(); };
    connect(m_cart.get(), &CartModel::subtotalChanged, this, viewChanged);
    connect(m_cart.get(), &CartModel::countChanged, this, viewChanged);
    connect(m_cart.get(), &CartModel::selectedKeyChanged, this, viewChanged);
    connect(m_cart.get(), &QAbstractItemModel::dataChanged, this, viewChanged);
    connect(m_cardState.get(), &CardState::changed, this, viewChanged);
    connect(m_lastSale.get(), &LastSale::changed, this, viewChanged);

    connect(m_payment.get(), &PaymentModel::changed, this, [this] {
        // The card side exists only on a till with terminals, so each use of it tests the pointer
        // first.
        if (m_checkout)
            m_checkout->setCardAmount(m_payment->cardAmount());
    });
    connect(m_payment.get(), &PaymentModel::confirmed, this, [this] {
        // Confirming goes one of two ways: with a terminal chosen the receipt waits for the card
        // side's answer, otherwise the sale is stored at once.
        if (m_checkout && m_checkout->terminalChosen())
            startTerminalPayment();
        else
            completeSale(m_payment->payments(), m_payment->confirmedChange(), m_payment->customer());
    });
    connect(m_quick.get(), &QuickItems::chosen, this, [this](const QStringList &ids) {
        closeDialog();
        addItemsById(ids);
    });
    connect(m_held.get(), &HeldListModel::countChanged, this, &SaleScreenModel::heldCountChanged);
    connect(m_held.get(), &HeldListModel::restored, this, &SaleScreenModel::restoreHeld);
    connect(m_held.get(), &HeldListModel::refused, this,
        [this](const QString &key) { Q_EMIT toast(QStringLiteral("error"), key, {}); });
    // The pointer is tested when the question is asked, not now: setUpCheckout() sets it at the
    // end of this constructor.
    m_held->setAttemptOpen(
        [this](const QString &saleUuid) { return m_checkout && m_checkout->purchaseOpen(saleUuid); });
    connect(m_held.get(), &HeldListModel::storeFailed, this, [this](const QString &message) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("storeFailed"), { { QStringLiteral("msg"), message } });
    });
    connect(m_cart.get(), &CartModel::countChanged, this, [this] { m_held->setCartHasLines(m_cart->count() > 0); });
    setUpCheckout();
}

// Defaulted here because the unique_ptr members need complete types to delete what they hold, and
// the includes above provide them.
SaleScreenModel::~SaleScreenModel() = default;

void SaleScreenModel::setUpCheckout()
{
    // Without the hook both m_checkout and m_terminalSale stay null, and the screen works without
    // the terminal path.
    if (!m_session.checkout)
        return;
    m_checkout = m_session.checkout(this);
    m_terminalSale = std::make_unique<TerminalSale>(*m_checkout, m_clock);
    connect(m_checkout, &CardCheckout::toast, this, &SaleScreenModel::toast);
    connect(m_checkout, &CardCheckout::saleRecorded, this, &SaleScreenModel::attemptSold);
    connect(m_checkout, &CardCheckout::paymentDone, this, &SaleScreenModel::finishTerminalPayment);
    connect(m_checkout, &CardCheckout::paymentBack, this, &SaleScreenModel::leaveTerminalPayment);
    m_refunds->setCheckout(m_checkout);
    connect(m_checkout, &CardCheckout::refundDone, m_refunds.get(), &RefundDesk::terminalDone);
    connect(m_checkout, &CardCheckout::refundBack, m_refunds.get(), &RefundDesk::terminalBack);
    // Each return to the bare sale screen reads the open attempts again, so one left behind by the
    // dialog just ended is noticed.
    connect(this, &SaleScreenModel::dialogChanged, this, [this] {
        if (m_dialog == SaleDialog::None)
            m_checkout->reloadOpenAttempts();
    });
}

QVariantList SaleScreenModel::picks() const
{
    QVariantList rows;
    for (const CatalogItem &item : m_pickItems)
        rows.append(m_search->rowOf(item));
    return rows;
}

int SaleScreenModel::heldCount() const
{
    return m_held->count();
}

void SaleScreenModel::setCatalog(BarcodeIndex index, std::vector<PriceTier> tiers, QJsonArray quickSections)
{
    // The shared-code choice and the quick items hold items of the old catalog: they close with it.
    if (m_dialog == SaleDialog::PickBarcode || m_dialog == SaleDialog::Quick)
        closeDialog();
    // The old index is swapped out and handed over for release away from this call. The search and
    // the demo aids hold pointers into m_session, so they are given the new contents right after
    // the swap.
    releaseInBackground(std::exchange(m_session.index, std::move(index)));
    m_session.tiers = std::move(tiers);
    m_session.quickSections = std::move(quickSections);
    m_tier->setTiers(m_session.tiers);
    m_search->setCatalog(&m_session.index, m_scalePrefixes);
    m_demo->setItems(&m_session.index.items());
    Q_EMIT catalogChanged();
}

void SaleScreenModel::setForgivingSearch(bool forgiving)
{
    m_session.forgivingSearch = forgiving;
    m_search->setForgiving(forgiving);
    m_payment->setForgiving(forgiving);
}

// m_paying is left alone on purpose: a payment in progress keeps the card terms it was opened
// with.
void SaleScreenModel::setCards(std::vector<Card> cards)
{
    m_session.cards = cards;
    m_cardState->setCards(cards);
    m_demo->setCards(std::move(cards));
}

void SaleScreenModel::setCashier(const QJsonObject &cashier)
{
    m_session.cashier = cashier;
    m_tier->setLocked(!hasRight(QStringLiteral("posChangeTier")));
    m_lines->rightsUpdated();
    m_refunds->setCashierName(cashierName());
    Q_EMIT cashierChanged();
}

QString SaleScreenModel::pointOfSaleName() const
{
    const std::optional<Place> pos = m_session.boot.pointOfSaleFor(m_session.cashier);
    return pos ? pos->name : QString();
}

void SaleScreenModel::play(Sound sound)
{
    // Indexed by the value of Sound, so the names must stay in the order of that enum. The signal
    // goes out even when there is no tone player.
    static const char *const names[] = { "ok", "notFound", "choose" };
    Q_EMIT soundPlayed(QString::fromLatin1(names[static_cast<int>(sound)]));
    if (m_tones)
        m_tones->play(sound);
}

void SaleScreenModel::addItems(const std::vector<CatalogItem> &items, double qty)
{
    m_cart->addItems(items, qty, m_tier->active(), m_tier->defaultTier());
}

// --- search field -------------------------------------------------------------------------------

void SaleScreenModel::addSearchResult(int row)
{
    const CatalogItem *item = m_search->itemAt(row);
    if (!item)
        return;
    addItems({ *item }, 1);
    m_search->clear();
}

void SaleScreenModel::submitCode()
{
    // Only the arrow keys set a highlight, and any typed character clears it, so a scan always
    // arrives here without one and resolves as a code.
    if (m_search->highlight() >= 0) {
        addSearchResult(m_search->highlight());
        return;
    }
    const QString code = m_search->text().trimmed();
    if (code.isEmpty())
        return;
    // The field is emptied before the code is matched, so whatever the outcome, the next scan
    // starts in an empty field.
    m_search->clear();
    const std::optional<CodeMatch> match = matchCode(m_session.index, code, m_scalePrefixes, *m_cardState);
    if (!match && m_session.touch && looksLikeName(code)) {
        // In touch mode the physical keys are the scanner's, and names are searched from the on-screen
        // keyboard: a name typed on them is no failed scan.
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("nameSearchHint"), { { QStringLiteral("q"), code } });
    } else if (!match) {
        play(Sound::NotFound);
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("notFound"), { { QStringLiteral("q"), code } });
    } else if (match->card) {
        // Applying a card has its own result, which names the sound and the toast; a sound other
        // than "ok" is played as not found.
        const CardOutcome outcome = m_cardState->applyCard(*match->card);
        play(outcome.sound == QLatin1String("ok") ? Sound::Ok : Sound::NotFound);
        Q_EMIT toast(outcome.toastKind, outcome.toastKey, outcome.toastParams);
    } else if (match->items.size() > 1) {
        play(Sound::Choose);
        openDialog(SaleDialog::PickBarcode);
        // Filled after openDialog(), because showDialog() clears the picks. The dialog's first
        // signal therefore went out with an empty list, and a second one is needed to show the
        // rows.
        m_pickItems = match->items;
        Q_EMIT dialogChanged();
    } else {
        play(Sound::Ok);
        addItems(match->items, match->qty);
    }
}

void SaleScreenModel::choosePicked(int row)
{
    if (m_dialog != SaleDialog::PickBarcode || row < 0 || row >= static_cast<int>(m_pickItems.size()))
        return;
    // A copy, since closeDialog() clears m_pickItems and a reference into it would dangle.
    const CatalogItem item = m_pickItems[static_cast<std::size_t>(row)];
    closeDialog();
    addItems({ item }, 1);
}

void SaleScreenModel::addItemsById(const QStringList &ids)
{
    std::vector<CatalogItem> chosen;
    for (const QString &id : ids) {
        // An id the current catalog does not know is skipped; if none is known, the cart is left
        // as it was.
        if (std::optional<CatalogItem> item = itemById(id))
            chosen.push_back(std::move(*item));
    }
    if (!chosen.empty())
        addItems(chosen, 1);
}

void SaleScreenModel::addUniversal(const QString &name, double price, double qty)
{
    m_cart->addUniversalLine(name, price, qty, Translator::t(m_language.lang(), QStringLiteral("unitPcs")));
}

// --- dialogs and keys ---------------------------------------------------------------------------

void SaleScreenModel::openReceipts(bool unsentFirst, const QJsonObject &approver)
{
    // The old models go first: drop() after openHistory() would remove the history just opened.
    dropDialogModels();
    m_refunds->openHistory(unsentFirst, approver, hasRight(QStringLiteral("posRefund")));
    showDialog(SaleDialog::Receipts);
}

void SaleScreenModel::openRefund(const Receipt &receipt, const QJsonObject &approver)
{
    // A refused refund leaves the current dialog untouched; the desk has already said why.
    if (!m_refunds->openRefund(receipt, approver))
        return;
    // Dropped one by one instead of through dropDialogModels(), which would also drop the refund
    // model just made and the history to return to.
    dropAdmin();
    if (m_checkout)
        m_checkout->dropPayment();
    showDialog(SaleDialog::Refund);
}

void SaleScreenModel::openDialog(SaleDialog::Kind kind)
{
    // The history needs an opening of its own, with approver and rights. From here it opens
    // without an approver, so the cashier's right decides.
    if (kind == SaleDialog::Receipts) {
        openReceipts(false);
        return;
    }
    // Before the new dialog's model is made, so that only the previous ones are dropped.
    dropDialogModels();
    if (kind == SaleDialog::Admin)
        m_admin = m_session.openAdmin ? m_session.openAdmin(*this) : nullptr;
    if (kind == SaleDialog::Held)
        m_held->load();
    if (kind == SaleDialog::Quick)
        m_quick->open(quickSectionsFromJson(m_session.quickSections), m_session.index,
            [this](const CatalogItem &item) { return m_tier->price(item); });
    showDialog(kind);
}

void SaleScreenModel::showDialog(SaleDialog::Kind kind)
{
    m_dialog = kind;
    m_pickItems.clear();
    const bool paying = kind == SaleDialog::Pay || kind == SaleDialog::TerminalPay;
    // The snapshot survives the step from Pay to TerminalPay and is thrown away on the way to any
    // other dialog.
    if (!paying) {
        m_paying.reset();
        if (m_checkout)
            m_checkout->closeChoice();
    }
    setPaymentOpen(paying);
    Q_EMIT dialogChanged();
}

void SaleScreenModel::dropAdmin()
{
    if (m_admin) {
        // The approval goes with the screen: the next opening asks for the PIN again.
        m_admin->deleteLater();
        m_admin = nullptr;
    }
}

void SaleScreenModel::dropDialogModels()
{
    m_refunds->drop();
    dropAdmin();
    if (m_checkout)
        m_checkout->dropPayment();
}

void SaleScreenModel::closeDialog()
{
    if (m_dialog == SaleDialog::None)
        return;
    // A refund being recorded cannot be closed; a terminal operation is left only by its view's own
    // buttons: the money's fate decides.
    if (m_dialog == SaleDialog::TerminalPay || (m_dialog == SaleDialog::Refund && m_refunds->refundBusy()))
        return;
    endDialog();
}

// The unconditional end, for callers that know the outcome: a stored sale, a finished refund, a
// charge that could not be stored. With no dialog open it does nothing and emits nothing.
void SaleScreenModel::endDialog()
{
    if (m_dialog == SaleDialog::None)
        return;
    dropDialogModels();
    m_dialog = SaleDialog::None;
    m_pickItems.clear();
    m_paying.reset();
    if (m_checkout)
        m_checkout->closeChoice();
    setPaymentOpen(false);
    Q_EMIT dialogChanged();
}

bool SaleScreenModel::functionKey(int key)
{
    // False tells the caller that the key was not used. With a dialog open no function key acts,
    // so F12 pressed twice cannot restart a payment.
    if (m_dialog != SaleDialog::None)
        return false;
    switch (key) {
    case Qt::Key_F2:
        openDialog(SaleDialog::Quick);
        return true;
    case Qt::Key_F3:
        openDialog(SaleDialog::Universal);
        return true;
    case Qt::Key_F4:
        // One key for both directions: with lines in the cart it puts the sale aside, with an
        // empty cart it lists the sales held.
        if (m_cart->count() > 0)
            hold();
        else
            openDialog(SaleDialog::Held);
        return true;
    case Qt::Key_F8:
        openReceipts(false);
        return true;
    case Qt::Key_F9:
        if (!m_session.touch)
            return false;
        Q_EMIT keyboardToggleRequested();
        return true;
    case Qt::Key_F12:
        pay();
        return true;
    default:
        return false;
    }
}

void SaleScreenModel::pay()
{
    if (m_cart->count() == 0) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("emptyCart"), {});
        return;
    }
    // The bonus covers the whole sale, so there is nothing to tender: it is stored at once with no
    // payments. Example: a total of 500 with 500 of bonus spent. A zero total without bonus still
    // goes through the dialog.
    if (m_cardState->toPay() <= 0 && m_cardState->bonusSpent() > 0) {
        completeSale({}, 0, std::nullopt);
        return;
    }
    // The dialog and the receipt work from this one picture of the sale: a card list refreshed while
    // the dialog is open must not change the receipt away from the payments taken for it.
    m_paying = saleAsItStands(m_session.cashier, m_tier->active(), m_cart->lines(), *m_cardState);
    // Example: a total of 1000 with 200 paid by bonus opens the payment for 800.
    const double toPay = roundMoney(m_paying->total - m_paying->bonusSpent);
    m_payment->open(toPay, m_session.clients, hasRight(QStringLiteral("posGiveDebt")));
    openDialog(SaleDialog::Pay);
    if (m_checkout) {
        // After openDialog(), which drops the card side's previous payment. The amount is passed
        // explicitly so that the new choice starts with the current card part.
        m_checkout->openChoice();
        m_checkout->setCardAmount(m_payment->cardAmount());
    }
}

// --- after a sale -------------------------------------------------------------------------------

void SaleScreenModel::resetSale()
{
    // The terminal sale is reset with the cart, so the next cart does not go on under the id of
    // this one.
    if (m_terminalSale)
        m_terminalSale->reset();
    m_cart->clear();
    m_cardState->clear();
    m_tier->reset();
}

SaleSnapshot SaleScreenModel::tendered(
    const QList<Payment> &payments, double change, const std::optional<Party> &customer) const
{
    // Without a snapshot, as when the bonus paid for everything, the sale is taken as it stands
    // now. The payments, change and customer are laid over a copy, and m_paying itself stays
    // unchanged.
    SaleSnapshot snapshot
        = m_paying ? *m_paying : saleAsItStands(m_session.cashier, m_tier->active(), m_cart->lines(), *m_cardState);
    snapshot.payments = payments;
    snapshot.change = change;
    snapshot.customer = customer;
    return snapshot;
}

void SaleScreenModel::completeSale(const QList<Payment> &payments, double change, const std::optional<Party> &customer)
{
    const SaleSnapshot snapshot = tendered(payments, change, customer);
    Receipt receipt;
    try {
        // The number is taken first and inside the try, since both the counter and the receipt can
        // fail to be written. Dialog, cart and card are touched only once both have succeeded.
        const int receiptNo = takeNextReceiptNo(*m_session.store);
        receipt = makeReceipt(snapshot, receiptNo, m_clock);
        m_session.storeReceipt(receipt);
    } catch (const StoreError &error) {
        // Nothing was sold: the dialog stays open with the cart, and a new press may try again.
        m_payment->setBusy(false);
        qCWarning(lcStore) << "a sale of" << snapshot.total << "was refused by the store:" << error.message;
        toastStoreFailure(error);
        return;
    }
    saleStored(receipt);
}

void SaleScreenModel::saleStored(const Receipt &receipt)
{
    // The receipt is complete by now and no longer depends on the cart. The last sale is shown at
    // the end, after the dialog and the cart have been cleared.
    endDialog();
    resetSale();
    announceSale(receipt);
}

void SaleScreenModel::announceSale(const Receipt &receipt)
{
    // The last argument tells whether a cash payment with a tendered amount is among the payments.
    showLastSale(receipt.receiptNo, receipt.total, receipt.change,
        std::any_of(receipt.payments.begin(), receipt.payments.end(),
            [](const Payment &payment) { return payment.method == QLatin1String("cash") && payment.tendered; }));
    Q_EMIT saleCompleted(receipt);
}

// --- bank terminals -----------------------------------------------------------------------------

void SaleScreenModel::startTerminalPayment()
{
    // The snapshot is complete before the dialog changes, and start() follows openDialog(), whose
    // clean-up drops any payment on the card side.
    const SaleSnapshot snapshot = tendered(m_payment->payments(), m_payment->confirmedChange(), m_payment->customer());
    openDialog(SaleDialog::TerminalPay);
    m_terminalSale->start(snapshot, cashierName());
}

void SaleScreenModel::finishTerminalPayment(const QJsonObject &result)
{
    // No receipt means there is nothing to record for this answer, so the dialog and the cart stay
    // as they are.
    std::optional<Receipt> receipt = m_terminalSale->paid(result);
    if (!receipt)
        return;
    try {
        receipt->receiptNo = takeNextReceiptNo(*m_session.store);
        m_session.storeReceipt(*receipt);
    } catch (const StoreError &error) {
        // The card was charged but the sale could not be stored: the journal keeps the result and
        // the till offers it again until it is recorded; the sale cannot be charged a second time.
        qCWarning(lcStore) << "a sale charged on a terminal was refused by the store:" << error.message;
        toastStoreFailure(error);
        endDialog();
        return;
    }
    // Marked as recorded before the dialog ends, because ending it makes the card side read its
    // open attempts again.
    m_terminalSale->recorded();
    saleStored(*receipt);
}

void SaleScreenModel::leaveTerminalPayment()
{
    // Back to the payment dialog with everything as it was.
    m_checkout->dropPayment();
    m_payment->setBusy(false);
    m_dialog = SaleDialog::Pay;
    Q_EMIT dialogChanged();
}

void SaleScreenModel::attemptSold(const Receipt &receipt)
{
    // The cart still on screen is the sale this attempt charged (its store failed at the time): it is
    // sold now, and its id is spent, so the next sale cannot land on this receipt.
    if (m_terminalSale && m_terminalSale->isDraft(receipt.uuid)) {
        // The list of attempts stays open, as others may still wait there; any other dialog
        // belongs to the sale that has just been settled.
        if (m_dialog != SaleDialog::Attempts)
            endDialog();
        resetSale();
    }
    // Printed, the drawer opened for a cash part, as after any sale.
    announceSale(receipt);
}

void SaleScreenModel::opened()
{
    if (m_checkout)
        m_checkout->reloadOpenAttempts();
    if (const int count = m_held->load(); count > 0)
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("heldReminder"), { { QStringLiteral("n"), count } });
}

bool SaleScreenModel::hold()
{
    // An empty cart counts as kept: logout() takes false as a reason to stay.
    if (m_cart->count() == 0)
        return true;
    try {
        // A cart whose card payment is still open waits for that payment's outcome.
        m_held->hold(QList<CartLine>(m_cart->lines().begin(), m_cart->lines().end()), m_tier->active(), cashierName(),
            m_terminalSale ? m_terminalSale->openSale() : QString());
    } catch (const StoreError &error) {
        qCWarning(lcStore) << "a sale could not be held:" << error.message;
        toastStoreFailure(error);
        return false;
    }
    // Reached only when the sale was held; after a failure the cart, card and tier remain on
    // screen.
    resetSale();
    Q_EMIT toast(QStringLiteral("ok"), QStringLiteral("held_ok"), {});
    return true;
}

void SaleScreenModel::restoreHeld(const HeldSale &sale)
{
    m_cart->setLines(std::vector<CartLine>(sale.lines.begin(), sale.lines.end()));
    // Restored lines are a new sale on screen, so the previous sale's summary goes, as it does
    // when lines are added.
    m_lastSale->hide();
    QStringList codes;
    for (const PriceTier &tier : m_session.tiers)
        codes << tier.code;
    // The tier codes may have changed since the sale was held, so the stored code is checked
    // against the current ones. The search is refreshed only when the tier differs, since its
    // results show tier prices.
    const QString tier = tierAfterRestore(sale.priceTierCode, codes, m_tier->defaultTier());
    if (tier != m_tier->active()) {
        m_tier->restore(tier);
        m_search->refresh();
    }
    closeDialog();
}

void SaleScreenModel::logout()
{
    if (terminalOperationRunning()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("termOperationRunning"), {});
        return;
    }
    // The cart is held before the count is read, so a sale put aside by this very logout is part
    // of the warning.
    if (!hold())
        return; // the cart could not be kept: the cashier stays
    if (m_held->load() > 0) {
        openDialog(SaleDialog::HeldWarn);
        return;
    }
    Q_EMIT logoutRequested();
}

void SaleScreenModel::logoutAnyway()
{
    closeDialog();
    Q_EMIT logoutRequested();
}

void SaleScreenModel::toastStoreFailure(const StoreError &error)
{
    // A full disk has a message of its own; any other reason is shown with the store's text.
    if (error.reason == StoreError::Reason::DiskFull)
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("storeDiskFull"), {});
    else
        Q_EMIT toast(
            QStringLiteral("error"), QStringLiteral("storeFailed"), { { QStringLiteral("msg"), error.message } });
}

void SaleScreenModel::setPaymentOpen(bool open)
{
    // A step from Pay to TerminalPay changes nothing for the customer, so no signal goes out.
    if (m_paymentOpen == open)
        return;
    m_paymentOpen = open;
    Q_EMIT customerViewChanged();
}

double SaleScreenModel::customerTotal() const
{
    // What the customer pays: after the card's discount and what the bonus pays.
    return m_paying ? roundMoney(m_paying->total - m_paying->bonusSpent) : m_cardState->toPay();
}

} // namespace kassa
