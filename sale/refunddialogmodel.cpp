/*
 * Keeps the choices of one refund while its dialog is open and turns them into a RefundRequest; it
 * stores nothing itself. The constructor works out once what each line and payment method may
 * still return. Later edits touch the chosen quantities and the method, and the totals, limits and
 * texts are computed from these when read. confirm() either hands over a request and marks the
 * model busy, or enters the terminal stage, which confirmWith() or back() takes further. While
 * busy or in that stage the choice is locked; failed() and finished() lift the busy mark.
 */
#include "sale/refunddialogmodel.h"

#include "core/money/money.h"
#include "sale/refundrules.h"

namespace kassa {

// The initialisers build on each other: the refunds are narrowed by m_receipt.uuid, read after the
// move, and the per-line lists come from that narrowed list. m_already, m_remaining and m_qty all
// have one entry per receipt line, which lets the row methods index them alike.
RefundDialogModel::RefundDialogModel(
    Receipt receipt, const QList<Refund> &refunds, QString approverName, QObject *parent)
    : QAbstractListModel(parent)
    , m_receipt(std::move(receipt))
    , m_refunds(refundsOf(refunds, m_receipt.uuid))
    , m_approverName(std::move(approverName))
    , m_already(refundedSoFar(m_receipt, m_refunds))
    , m_remaining(remainingQty(m_receipt, m_refunds))
    , m_qty(m_receipt.lines.size(), 0.0)
    , m_methods(offeredMethods(m_receipt, m_refunds))
{
    // Cash is preferred whenever it can still return something. With no method left it is cash
    // too, whose refundable amount is then 0 or less, so a total above one cent counts as over the
    // limit and cannot be confirmed.
    if (m_methods.contains(QStringLiteral("cash")) || m_methods.isEmpty())
        m_method = QStringLiteral("cash");
    else
        m_method = m_methods.first();
}

int RefundDialogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_receipt.lines.size());
}

QVariant RefundDialogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_receipt.lines.size())
        return {};
    const int row = index.row();
    const CartLine &line = m_receipt.lines.at(row);
    const double qty = m_qty.at(row);
    switch (role) {
    case NoRole:
        return row + 1;
    case NameRole:
        return line.name;
    case QtyPriceRole:
        return formatQty(line.qty) + QLatin1Char(' ') + line.unit + QStringLiteral(" × ") + formatMoney(line.price);
    case AlreadyRole:
        return m_already.at(row);
    case AlreadyTextRole:
        return formatQty(m_already.at(row));
    case RemainingRole:
        return m_remaining.at(row);
    case QtyRole:
        return qty;
    case QtyTextRole:
        return formatQty(qty);
    case AmountTextRole:
        return qty > 0 ? formatMoney(lineSum(line.price, qty)) : QString();
    case DoneRole:
        return m_remaining.at(row) <= 0;
    case CanMinusRole:
        return qty > 0;
    case CanPlusRole:
        return qty < m_remaining.at(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> RefundDialogModel::roleNames() const
{
    return { { NoRole, "no" }, { NameRole, "name" }, { QtyPriceRole, "qtyPrice" }, { AlreadyRole, "already" },
        { AlreadyTextRole, "alreadyText" }, { RemainingRole, "remaining" }, { QtyRole, "qty" },
        { QtyTextRole, "qtyText" }, { AmountTextRole, "amountText" }, { DoneRole, "done" },
        { CanMinusRole, "canMinus" }, { CanPlusRole, "canPlus" } };
}

void RefundDialogModel::setMethod(const QString &method)
{
    if (method == m_method || !m_methods.contains(method) || m_busy || !m_stage.isEmpty())
        return;
    m_method = method;
    Q_EMIT changed();
}

double RefundDialogModel::total() const
{
    return refundTotal(m_receipt, m_qty);
}

QString RefundDialogModel::totalText() const
{
    return formatMoney(total());
}

QString RefundDialogModel::goodsText() const
{
    return discountText().isEmpty() ? QString() : formatMoney(refundGoodsSum(m_receipt, m_qty));
}

QString RefundDialogModel::discountText() const
{
    // Example: a receipt of 1000 less 100 has the ratio 0.9, so goods of 500 return 450 and the
    // share shown is 50. Without a discount the share is 0 and both this text and goodsText() stay
    // empty.
    const double share = roundMoney(refundGoodsSum(m_receipt, m_qty) - total());
    return share > 0 ? QStringLiteral("−") + formatMoney(share) : QString();
}

double RefundDialogModel::discountPercent() const
{
    return m_receipt.card ? m_receipt.card->percent.value_or(0) : 0;
}

double RefundDialogModel::refundableWith(const QString &method) const
{
    // The namespace is needed: the member of the same name hides the free function.
    return kassa::refundableWith(m_receipt, m_refunds, method);
}

double RefundDialogModel::refundable() const
{
    return refundableWith(m_method);
}

QString RefundDialogModel::refundableText() const
{
    return formatMoney(refundable());
}

bool RefundDialogModel::over() const
{
    return overLimit(total(), refundable());
}

bool RefundDialogModel::canConfirm() const
{
    return !m_busy && total() > 0 && !over();
}

bool RefundDialogModel::wholeSelected() const
{
    // With nothing left on any line this is false, although every quantity equals its remainder of
    // 0.
    bool any = false;
    for (qsizetype i = 0; i < m_qty.size(); ++i) {
        if (m_qty.at(i) != m_remaining.at(i))
            return false;
        any = any || m_remaining.at(i) > 0;
    }
    return any;
}

void RefundDialogModel::setQty(int row, double qty)
{
    // The choice must not move once confirmed: confirmWith() builds its lines and total from m_qty
    // after the terminal has finished.
    if (row < 0 || row >= m_qty.size() || m_busy || !m_stage.isEmpty())
        return;
    // Out-of-range values are pulled in, not refused: 3 asked with 2 remaining becomes 2. A value
    // that changes nothing emits no signal.
    const double value = std::clamp(roundQty(qty), 0.0, m_remaining.at(row));
    if (value == m_qty.at(row))
        return;
    m_qty[row] = value;
    Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT changed();
}

void RefundDialogModel::minus(int row)
{
    // The step is 1, or the whole remainder when that is smaller: with 0.35 left one press of plus
    // gives 0.35. With 2.5 left plus goes 1, 2, 2.5, the last step cut by setQty(), and minus goes
    // back 1.5, 0.5, 0.
    if (row >= 0 && row < m_qty.size())
        setQty(row, m_qty.at(row) - std::min(1.0, m_remaining.at(row)));
}

void RefundDialogModel::plus(int row)
{
    if (row >= 0 && row < m_qty.size())
        setQty(row, m_qty.at(row) + std::min(1.0, m_remaining.at(row)));
}

void RefundDialogModel::toggle(int row)
{
    if (row >= 0 && row < m_qty.size())
        setQty(row, m_qty.at(row) > 0 ? 0 : m_remaining.at(row));
}

void RefundDialogModel::whole()
{
    if (m_busy || !m_stage.isEmpty())
        return;
    // Read before the loop, since the loop changes what wholeSelected() would answer.
    const bool clear = wholeSelected();
    beginResetModel();
    for (qsizetype i = 0; i < m_qty.size(); ++i)
        m_qty[i] = clear ? 0 : m_remaining.at(i);
    endResetModel();
    Q_EMIT changed();
}

QJsonObject RefundDialogModel::cardTerminal() const
{
    for (const Payment &payment : m_receipt.payments) {
        if (payment.method == QLatin1String("card"))
            return payment.terminal.toObject();
    }
    return {};
}

QString RefundDialogModel::terminalName() const
{
    return cardTerminal().value(QLatin1String("terminalName")).toString();
}

QString RefundDialogModel::terminalHow() const
{
    const QJsonObject terminal = cardTerminal();
    return terminal.value(QLatin1String("method")).toString() == QLatin1String("qr")
        ? QStringLiteral("QR")
        : terminal.value(QLatin1String("cardMask")).toString();
}

QString RefundDialogModel::terminalTx() const
{
    return cardTerminal().value(QLatin1String("txId")).toString();
}

std::optional<RefundRequest> RefundDialogModel::confirm()
{
    // Nothing returned means either a refused press or a move to the terminal stage; the caller
    // tells them apart by stage().
    if (!canConfirm() || !m_stage.isEmpty())
        return std::nullopt;
    if (m_method == QLatin1String("card") && !cardTerminal().isEmpty()) {
        // The money goes back through the terminal that took it (or by hand on it): nothing is
        // recorded until the terminal view says how it ended.
        m_stage = QStringLiteral("terminal");
        m_error.clear();
        Q_EMIT changed();
        return std::nullopt;
    }
    // Set before the request leaves, so a second press finds canConfirm() false.
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    return RefundRequest { refundLines(m_receipt, m_qty), m_method, total(), QJsonValue(), {} };
}

std::optional<RefundRequest> RefundDialogModel::confirmWith(const QJsonObject &terminalResult)
{
    if (m_busy || m_stage != QLatin1String("terminal") || !canConfirm())
        return std::nullopt;
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    return RefundRequest { refundLines(m_receipt, m_qty), m_method, total(), terminalResult, {} };
}

void RefundDialogModel::back()
{
    if (m_busy || m_stage.isEmpty())
        return;
    m_stage.clear();
    Q_EMIT changed();
}

void RefundDialogModel::failed(const QString &message)
{
    // The stage is kept: after a failure in the terminal stage, confirmWith() may be called again
    // or back() may leave it.
    m_busy = false;
    m_error = message;
    Q_EMIT changed();
}

void RefundDialogModel::finished()
{
    m_busy = false;
    Q_EMIT changed();
}

} // namespace kassa
