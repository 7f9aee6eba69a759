#pragma once

// The sale screen of each login: made when a cashier logs in, fed with the session's data (catalog,
// tiers, cards, clients, the cashier's rights) as it changes, wired to the records, the printer, the
// customer display and the bank terminals, and dropped at logout.

#include "catalog/pricetiers.h"
#include "core/records/bootstrap.h"

#include <QJsonArray>
#include <QObject>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace kassa {

class CheckoutController;
class Clock;
class CustomerDisplay;
class Language;
class LocalStore;
class ReferenceData;
class SalePrinting;
class SaleScreenModel;
class SessionController;
class TillRecords;
class TonePlayer;
struct TerminalLink;
struct TerminalOps;

class SaleScreens : public QObject {
    Q_OBJECT

public:
    // The till as it is now: a new screen takes it at login, the administrator panel when it opens.
    struct Till {
        std::shared_ptr<LocalStore> store;
        Bootstrap boot;
        bool demo = false;
        bool touch = false;
        bool hasPrinter = false;
        bool forgivingSearch = true;
    };
    struct Parts {
        Clock &clock;
        Language &language;
        ReferenceData &reference;
        SessionController &session;
        TillRecords &records;
        SalePrinting &printing;
        CustomerDisplay &display;
        std::function<Till()> till;
        std::function<QCoro::Task<void>()> syncNow;
    };

    explicit SaleScreens(Parts parts, QObject *parent = nullptr);
    ~SaleScreens() override;

    // The logged-in cashier's screen; null without one.
    [[nodiscard]] SaleScreenModel *sale() const { return m_sale; }
    // Its card side on the terminals.
    [[nodiscard]] CheckoutController *checkout() const { return m_checkout; }
    void setTonePlayer(TonePlayer *player) { m_tones = player; }

    // A screen for the cashier now logged in, none without one, or the one there brought up to date.
    void update();
    // A new catalog index: the screen takes it.
    void catalogChanged();
    // The session's price tiers: the catalog's with the shop's own.
    [[nodiscard]] std::vector<PriceTier> tiers() const;
    // The bank terminal operations over the till's store: the sale screen's payment and refund views,
    // the administrator's terminals tab and the journal of open outcomes.
    [[nodiscard]] TerminalOps terminalOps();

    // The unpaid cart becomes a held sale (before the screen goes); false when it could not be kept.
    bool holdOpenCart();
    [[nodiscard]] bool cartHasLines() const;
    // A card payment or refund is waiting for the terminal.
    [[nodiscard]] bool terminalOperationRunning() const;

Q_SIGNALS:
    void saleChanged();

private:
    void open();

    Parts m_parts;
    SaleScreenModel *m_sale = nullptr; // a child; dropped with deleteLater while QML may still hold it
    CheckoutController *m_checkout = nullptr; // the card side of m_sale, its child
    QJsonArray m_cardsSeen; // the card list the sale screen last received
    TonePlayer *m_tones = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_terminalNetwork;
    std::unique_ptr<TerminalLink> m_terminalLink;
};

} // namespace kassa
