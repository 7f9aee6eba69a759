#pragma once

// The payment dialog's whole state and arithmetic: tabs, method, the four typed fields, keypad input
// into the active field, quick cash, change and shortage, the checks, the result panel and the client
// choice of a debt sale. The dialog's QML only draws it; tests drive it without a window.

#include "core/records/receipt.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>

namespace kassa {

class PaymentModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double total READ total NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    // The amount to pay without the currency sign: the placeholder of the received-cash field.
    Q_PROPERTY(QString totalAmountText READ totalAmountText NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString method READ method NOTIFY changed)
    Q_PROPERTY(bool canGiveDebt READ canGiveDebt NOTIFY changed)
    Q_PROPERTY(QString tenderedText READ tenderedText NOTIFY changed)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(QString cashText READ cashText NOTIFY changed)
    Q_PROPERTY(QString prepaidText READ prepaidText NOTIFY changed)
    Q_PROPERTY(QString enteredSide READ enteredSide NOTIFY changed)
    Q_PROPERTY(QString activeField READ activeField NOTIFY changed)
    Q_PROPERTY(QString activeText READ activeText NOTIFY changed)
    Q_PROPERTY(bool fresh READ fresh NOTIFY changed)
    Q_PROPERTY(bool attempted READ attempted NOTIFY changed)
    Q_PROPERTY(bool keypadShown READ keypadShown NOTIFY changed)
    Q_PROPERTY(bool quickCashShown READ quickCashShown NOTIFY changed)
    Q_PROPERTY(QVariantList quickCash READ quickCash CONSTANT)
    Q_PROPERTY(double cashDue READ cashDue NOTIFY changed)
    Q_PROPERTY(double cardAmount READ cardAmount NOTIFY changed)
    Q_PROPERTY(double debtAmount READ debtAmount NOTIFY changed)
    Q_PROPERTY(double received READ received NOTIFY changed)
    Q_PROPERTY(double change READ change NOTIFY changed)
    Q_PROPERTY(double shortage READ shortage NOTIFY changed)
    // Mixed mode: the computed side's amount and the entered side's (for the "{total} − {other}" hint).
    Q_PROPERTY(QString computedText READ computedText NOTIFY changed)
    Q_PROPERTY(QString enteredText READ enteredText NOTIFY changed)
    // The failing check, shown only once Pay was pressed in this mode: the field it marks ("tendered",
    // "card", "cash" or "client") and its dictionary key (empty for a shortage, which only marks).
    Q_PROPERTY(QString errorField READ errorField NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    // "debt", "shortage", "noChange", "change", "card" or empty; the amount as money text.
    Q_PROPERTY(QString resultKind READ resultKind NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(QString debtAfterText READ debtAfterText NOTIFY changed)
    Q_PROPERTY(QString clientSearch READ clientSearch WRITE setClientSearch NOTIFY changed)
    // At most 50 rows: index (in the client list), name, phone, debtText (empty when no debt).
    Q_PROPERTY(QVariantList clientMatches READ clientMatches NOTIFY changed)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY changed)
    Q_PROPERTY(QString clientName READ clientName NOTIFY changed)
    Q_PROPERTY(QString clientDebtText READ clientDebtText NOTIFY changed)
    // Set by a successful confirm() and kept until the sale screen clears it (a failed store) or the
    // dialog opens again: while set, further confirmations are ignored, so one press makes one receipt.
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)

public:
    static constexpr double kChangeLimit = 200'000;
    static constexpr int kMaxClients = 50;

    explicit PaymentModel(QObject *parent = nullptr);

    // Starts afresh for an amount to pay. clients: the cached client records.
    void open(double total, const QJsonArray &clients, bool canGiveDebt);

    [[nodiscard]] double total() const { return m_total; }
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] QString totalAmountText() const;
    [[nodiscard]] QString mode() const { return m_mode; }
    [[nodiscard]] QString method() const { return m_method; }
    [[nodiscard]] bool canGiveDebt() const { return m_canGiveDebt; }
    [[nodiscard]] QString tenderedText() const { return m_tendered; }
    [[nodiscard]] QString cardText() const { return m_card; }
    [[nodiscard]] QString cashText() const { return m_cash; }
    [[nodiscard]] QString prepaidText() const { return m_prepaid; }
    [[nodiscard]] QString enteredSide() const { return m_enteredSide; }
    [[nodiscard]] QString activeField() const { return m_activeField; }
    [[nodiscard]] QString activeText() const;
    [[nodiscard]] bool fresh() const { return m_fresh; }
    [[nodiscard]] bool attempted() const { return m_attempted; }
    [[nodiscard]] bool keypadShown() const;
    [[nodiscard]] bool quickCashShown() const;
    [[nodiscard]] QVariantList quickCash() const;

    [[nodiscard]] double cashDue() const;
    [[nodiscard]] double cardAmount() const;
    [[nodiscard]] double debtAmount() const;
    [[nodiscard]] double received() const;
    [[nodiscard]] double change() const;
    [[nodiscard]] double shortage() const;
    [[nodiscard]] QString computedText() const;
    [[nodiscard]] QString enteredText() const;

    struct Check {
        QString field;
        QString key;
    };
    // The first failing check whether or not Pay was pressed; an empty field when all pass.
    [[nodiscard]] Check check() const;
    [[nodiscard]] QString errorField() const { return m_attempted ? check().field : QString(); }
    [[nodiscard]] QString errorKey() const { return m_attempted ? check().key : QString(); }

    [[nodiscard]] QString resultKind() const;
    [[nodiscard]] QString resultText() const;
    [[nodiscard]] QString debtAfterText() const;

    [[nodiscard]] QString clientSearch() const { return m_clientSearch; }
    void setClientSearch(const QString &text);
    // Whether the client search goes on past the exact matches (the other layout, Latin written in
    // Cyrillic, one typo per word); rows found so carry `guess`, the first of them `guessFirst`.
    void setForgiving(bool forgiving);
    [[nodiscard]] QVariantList clientMatches() const;
    [[nodiscard]] bool hasClient() const { return m_clientIndex >= 0; }
    [[nodiscard]] QString clientName() const;
    [[nodiscard]] QString clientDebtText() const;

    [[nodiscard]] bool busy() const { return m_busy; }
    void setBusy(bool busy);

    // The tender of the last successful confirm(): cash, card, debt as they apply, or the single cash
    // entry of 0 when there is nothing to pay.
    [[nodiscard]] QList<Payment> payments() const { return m_payments; }
    [[nodiscard]] double confirmedChange() const { return m_confirmedChange; }
    [[nodiscard]] std::optional<Party> customer() const { return m_customer; }

    // A field's value: the number its text reads, 0 when empty or not a number.
    [[nodiscard]] static double valueOf(const QString &text);
    // The shortest text of an amount as the keypad writes it: "10000", "1234.5".
    [[nodiscard]] static QString amountText(double amount);
    // An amount as the cashier types it ("5000", "1234,5", "12,"), shown like every other amount:
    // digits grouped by threes, a decimal comma, whatever is still being typed kept as it is.
    Q_INVOKABLE [[nodiscard]] static QString typedAmount(const QString &entry);

    // The tabs: "normal", "mixed", "debt" (refused without the debt right).
    Q_INVOKABLE void setMode(const QString &mode);
    // "cash" or "card", in the normal mode.
    Q_INVOKABLE void setMethod(const QString &method);
    // A press on a field: it becomes active and fresh; in the mixed mode a press on the computed side
    // makes it the entered side, holding the amount it showed.
    Q_INVOKABLE void touchField(const QString &field);
    // The keypad proposes a new text for the active field (NumericKeypad's change signal); while the
    // field is fresh the typed key replaces its text.
    Q_INVOKABLE void keypadChange(const QString &proposed);
    Q_INVOKABLE void addQuickCash(double amount);
    // index: the client's position in the client list.
    Q_INVOKABLE void chooseClient(int index);
    Q_INVOKABLE void removeClient();
    // Pay or Enter: false when refused (a check failed, or a confirmation is already in flight);
    // true after the tender was taken, with confirmed() emitted.
    Q_INVOKABLE bool confirm();

Q_SIGNALS:
    void changed();
    void confirmed();

private:
    [[nodiscard]] double entered() const;
    [[nodiscard]] double paidNow() const;
    [[nodiscard]] QString *fieldText(const QString &field);
    [[nodiscard]] QJsonObject client() const;

    double m_total = 0;
    bool m_canGiveDebt = false;
    QJsonArray m_clients;
    bool m_forgiving = true;
    QString m_mode = QStringLiteral("normal");
    QString m_method = QStringLiteral("cash");
    QString m_tendered;
    QString m_card;
    QString m_cash;
    QString m_prepaid;
    QString m_enteredSide = QStringLiteral("card");
    QString m_activeField = QStringLiteral("tendered");
    bool m_fresh = true;
    bool m_attempted = false;
    QString m_clientSearch;
    int m_clientIndex = -1;
    bool m_busy = false;
    QList<Payment> m_payments;
    double m_confirmedChange = 0;
    std::optional<Party> m_customer;
};

} // namespace kassa
