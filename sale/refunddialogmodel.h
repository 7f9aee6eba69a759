#pragma once

// The refund dialog of one receipt: what is left per line after earlier refunds, the quantity to
// refund per line with its steppers, the method with what it may still return, the total with the
// discount ratio, and the one-press guard while the refund is being recorded.

#include "sale/refundrules.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QStringList>

namespace kassa {

class RefundDialogModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int receiptNo READ receiptNo CONSTANT)
    Q_PROPERTY(QString approverName READ approverName CONSTANT)
    Q_PROPERTY(QStringList methods READ methods CONSTANT)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(double total READ total NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    // On a discounted receipt: the goods at their line prices and the discount's share that stays
    // with the shop (empty otherwise), with the card's percent, so the refund reads as the receipt.
    Q_PROPERTY(QString goodsText READ goodsText NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText NOTIFY changed)
    Q_PROPERTY(double discountPercent READ discountPercent CONSTANT)
    Q_PROPERTY(bool over READ over NOTIFY changed)
    Q_PROPERTY(QString refundableText READ refundableText NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(bool wholeSelected READ wholeSelected NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // "" while choosing; "terminal" while the card part of a refund of a terminal payment goes through
    // the terminal view (which may also end in a return by hand on the terminal).
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(QString terminalName READ terminalName CONSTANT)
    Q_PROPERTY(QString terminalHow READ terminalHow CONSTANT)
    Q_PROPERTY(QString terminalTx READ terminalTx CONSTANT)

public:
    enum Role {
        NoRole = Qt::UserRole + 1,
        NameRole,
        QtyPriceRole, // "2 шт × 500 ₸"
        AlreadyRole, // refunded before (0 when nothing)
        AlreadyTextRole,
        RemainingRole,
        QtyRole,
        QtyTextRole,
        AmountTextRole, // empty at 0
        DoneRole,
        CanMinusRole,
        CanPlusRole,
    };

    // refunds: the stored refund list as loaded when the dialog opens (all receipts).
    RefundDialogModel(Receipt receipt, const QList<Refund> &refunds, QString approverName, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int receiptNo() const { return m_receipt.receiptNo; }
    [[nodiscard]] QString approverName() const { return m_approverName; }
    [[nodiscard]] QStringList methods() const { return m_methods; }
    [[nodiscard]] QString method() const { return m_method; }
    void setMethod(const QString &method);
    [[nodiscard]] double total() const;
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] QString goodsText() const;
    [[nodiscard]] QString discountText() const;
    [[nodiscard]] double discountPercent() const;
    [[nodiscard]] double refundable() const;
    [[nodiscard]] QString refundableText() const;
    [[nodiscard]] bool over() const;
    [[nodiscard]] bool canConfirm() const;
    [[nodiscard]] bool wholeSelected() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString stage() const { return m_stage; }
    // The refunded card payment's terminal result; undefined when it went without a terminal.
    [[nodiscard]] QJsonObject cardTerminal() const;
    [[nodiscard]] QString terminalName() const;
    // "QR" for a QR payment, else the card mask (empty when none: the screen says "card").
    [[nodiscard]] QString terminalHow() const;
    [[nodiscard]] QString terminalTx() const;
    [[nodiscard]] const Receipt &receipt() const { return m_receipt; }
    [[nodiscard]] QList<double> qtys() const { return m_qty; }
    [[nodiscard]] double refundableWith(const QString &method) const;

    Q_INVOKABLE void minus(int row);
    Q_INVOKABLE void plus(int row);
    // The number pressed: to 0 when above 0, else to everything remaining.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void whole();
    // The confirm press: the request when something can be refunded and no refund is being recorded
    // (the dialog is busy from then on until finished() or failed()). A card refund of a payment made
    // through a terminal goes to the "terminal" stage instead; its outcome comes back by confirmWith.
    [[nodiscard]] std::optional<RefundRequest> confirm();
    // The terminal stage ended with the money returned: the request carrying the terminal's result.
    [[nodiscard]] std::optional<RefundRequest> confirmWith(const QJsonObject &terminalResult);
    // Back from the terminal stage to the choice, everything as it was.
    Q_INVOKABLE void back();
    Q_INVOKABLE void failed(const QString &message);
    // The refund was recorded: the dialog may close.
    void finished();

Q_SIGNALS:
    void changed();

private:
    void setQty(int row, double qty);

    Receipt m_receipt;
    QList<Refund> m_refunds; // of this receipt
    QString m_approverName;
    QList<double> m_already;
    QList<double> m_remaining;
    QList<double> m_qty;
    QStringList m_methods;
    QString m_method;
    bool m_busy = false;
    QString m_error;
    QString m_stage;
};

} // namespace kassa
