/*
 * Keeps the cart in one vector of lines and tells the attached views and property bindings what
 * changed. Callers name a line by its key, since rows shift when lines come and go. A change first
 * alters the vector, with Qt's begin and end calls around inserts, removals and resets, then
 * announces the rows it touched, and finishes in linesChanged(), which works out the count and
 * subtotal. The two add methods emit linesAdded() and scrollToRow() after that, so their listeners
 * already read the new totals.
 */
#include "sale/cartmodel.h"

#include "catalog/catalogitem.h"
#include "catalog/screenline.h"
#include "core/money/money.h"
#include "core/money/uuid.h"

#include <algorithm>
#include <cmath>

namespace kassa {

namespace {
// Unit given to a catalog item that has none of its own; a universal line keeps the text it was
// given, even an empty one.
const QString kPieces = QStringLiteral("шт");
} // namespace

CartModel::CartModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int CartModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : count();
}

QVariant CartModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CartLine &line = m_lines[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return screenLine(line.name);
    case KeyRole:
        return line.key;
    case NumberRole:
        return index.row() + 1;
    case UnitRole:
        return line.unit;
    case QtyRole:
        return line.qty;
    case QtyTextRole:
        return formatQty(line.qty);
    case PriceRole:
        return line.price;
    case PriceTextRole:
        return formatAmount(line.price);
    case SumRole:
        // Worked out on each read with the same lineSum() that linesChanged() adds up, so a row
        // and the subtotal cannot follow different rules.
        return lineSum(line.price, line.qty);
    case SumTextRole:
        return formatAmount(lineSum(line.price, line.qty));
    case PriceManualRole:
        return line.priceManual;
    case UniversalRole:
        return line.isUniversal();
    case SelectedRole:
        // Without the empty check, a line with an empty key would show as selected while nothing
        // is.
        return !m_selectedKey.isEmpty() && line.key == m_selectedKey;
    case CanDecreaseRole:
        return line.qty > 1;
    default:
        return {};
    }
}

// Replaces the base class's names, so delegates can use just these. A new role needs an entry
// here, a case in data() and, if its value can change, a place in rowChanged().
QHash<int, QByteArray> CartModel::roleNames() const
{
    return {
        { KeyRole, "key" },
        { NumberRole, "number" },
        { NameRole, "name" },
        { UnitRole, "unit" },
        { QtyRole, "qty" },
        { QtyTextRole, "qtyText" },
        { PriceRole, "price" },
        { PriceTextRole, "priceText" },
        { SumRole, "sum" },
        { SumTextRole, "sumText" },
        { PriceManualRole, "priceManual" },
        { UniversalRole, "universal" },
        { SelectedRole, "selected" },
        { CanDecreaseRole, "canDecrease" },
    };
}

int CartModel::rowOf(const QString &key) const
{
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [&key](const CartLine &l) { return l.key == key; });
    return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
}

// The pointer leads into m_lines, so it must not be kept across a call that adds, removes or
// replaces lines.
const CartLine *CartModel::line(const QString &key) const
{
    const int row = rowOf(key);
    return row < 0 ? nullptr : &m_lines[static_cast<size_t>(row)];
}

bool CartModel::addItems(
    const std::vector<CatalogItem> &items, double qty, const QString &tierCode, const QString &defaultTierCode)
{
    // NaN compares false with everything and would pass qty <= 0, hence the isfinite() test.
    if (items.empty() || !std::isfinite(qty) || qty <= 0)
        return false;
    QString touched;
    for (const CatalogItem &item : items) {
        // The search runs afresh for each item, so it also sees lines started earlier in this
        // call: the same catalog item listed twice with qty 2 gives one line of 4.
        const auto merge = std::find_if(m_lines.begin(), m_lines.end(),
            [&item](const CartLine &l) { return !l.priceManual && !l.isUniversal() && l.itemId == item.id; });
        if (merge != m_lines.end()) {
            merge->qty = roundQty(merge->qty + qty);
            rowChanged(static_cast<int>(merge - m_lines.begin()));
            touched = merge->key;
            continue;
        }
        CartLine line;
        line.key = newUuid();
        line.itemId = item.id;
        line.name = item.name;
        line.unit = item.unit.isEmpty() ? kPieces : item.unit;
        line.price = priceFor(item, tierCode, defaultTierCode);
        line.qty = qty;
        const int row = count();
        beginInsertRows({}, row, row);
        m_lines.push_back(std::move(line));
        endInsertRows();
        // Read from the stored line, because the local one has been moved from.
        touched = m_lines.back().key;
    }
    // Once for the whole batch: the last item's line is selected, and count and subtotal are
    // announced a single time.
    select(touched);
    linesChanged();
    Q_EMIT linesAdded();
    // The line may be a merged one in the middle of the cart, so its row is looked up instead of
    // taking the last.
    Q_EMIT scrollToRow(rowOf(m_selectedKey));
    return true;
}

bool CartModel::addUniversalLine(const QString &name, double price, double qty, const QString &unitText)
{
    if (!std::isfinite(qty) || qty <= 0 || !std::isfinite(price) || price < 0)
        return false;
    CartLine line;
    line.key = newUuid();
    line.name = name;
    line.unit = unitText;
    line.price = price;
    line.qty = qty;
    const int row = count();
    beginInsertRows({}, row, row);
    m_lines.push_back(std::move(line));
    endInsertRows();
    select(m_lines.back().key);
    linesChanged();
    Q_EMIT linesAdded();
    Q_EMIT scrollToRow(row);
    return true;
}

bool CartModel::stepQty(const QString &key, int direction)
{
    const int row = rowOf(key);
    if (row < 0 || direction == 0)
        return false;
    CartLine &line = m_lines[static_cast<size_t>(row)];
    // The same limit as CanDecreaseRole, so button and step agree: 1.5 may go down to 0.5, 1
    // stays.
    if (direction < 0 && line.qty <= 1)
        return false;
    // Money rounding on purpose: a step keeps 2 decimals of a weighed quantity.
    line.qty = roundQty(roundMoney(line.qty + (direction > 0 ? 1 : -1)));
    rowChanged(row);
    select(key);
    linesChanged();
    return true;
}

bool CartModel::setQty(const QString &key, double qty)
{
    const int row = rowOf(key);
    if (row < 0 || !std::isfinite(qty) || qty <= 0 || qty > kMaxQty)
        return false;
    m_lines[static_cast<size_t>(row)].qty = roundQty(qty);
    rowChanged(row);
    linesChanged();
    return true;
}

bool CartModel::setPrice(const QString &key, double price)
{
    const int row = rowOf(key);
    if (row < 0 || !std::isfinite(price) || price < 0)
        return false;
    CartLine &line = m_lines[static_cast<size_t>(row)];
    // Once priceManual is set, addItems() starts a new line for the same item instead of merging,
    // and repriceForTier() passes this one by.
    line.price = roundMoney(price);
    line.priceManual = true;
    rowChanged(row);
    linesChanged();
    return true;
}

// The copy handed back is all that undoRemove() needs. The selected key is left as it is, so a
// selected line that is removed and put back shows as selected again, unless another was selected
// meanwhile.
std::optional<CartModel::RemovedLine> CartModel::removeLine(const QString &key)
{
    const int row = rowOf(key);
    if (row < 0)
        return std::nullopt;
    RemovedLine removed { m_lines[static_cast<size_t>(row)], row };
    beginRemoveRows({}, row, row);
    m_lines.erase(m_lines.begin() + row);
    endRemoveRows();
    // Numbers of the rows below move up by one.
    if (row < count())
        Q_EMIT dataChanged(index(row), index(count() - 1), { NumberRole });
    linesChanged();
    return removed;
}

bool CartModel::undoRemove(const RemovedLine &removed)
{
    // Keys must stay unique, as rowOf() finds just the first match; this also makes a second undo
    // of the same removal do nothing.
    if (removed.line.key.isEmpty() || rowOf(removed.line.key) >= 0)
        return false;
    // A line removed from position 5 goes to row 2, the end, if only two lines are left.
    const int row = std::clamp(removed.position, 0, count());
    beginInsertRows({}, row, row);
    m_lines.insert(m_lines.begin() + row, removed.line);
    endInsertRows();
    if (row + 1 < count())
        Q_EMIT dataChanged(index(row + 1), index(count() - 1), { NumberRole });
    linesChanged();
    return true;
}

void CartModel::repriceForTier(const QString &tierCode, const QString &defaultTierCode, const ItemLookup &findItem)
{
    bool changed = false;
    for (size_t row = 0; row < m_lines.size(); ++row) {
        CartLine &line = m_lines[row];
        if (line.isUniversal() || line.priceManual)
            continue;
        // An empty lookup function counts as finding nothing, because calling an empty
        // std::function would throw.
        const std::optional<CatalogItem> item = findItem ? findItem(line.itemId) : std::nullopt;
        if (!item)
            continue;
        const double price = priceFor(*item, tierCode, defaultTierCode);
        // An unchanged price sends no signal; if no line changes, the subtotal is not recalculated
        // either.
        if (price == line.price)
            continue;
        line.price = price;
        rowChanged(static_cast<int>(row));
        changed = true;
    }
    if (changed)
        linesChanged();
}

void CartModel::clear()
{
    setLines({});
}

// Takes the lines as given, with no merging or rounding. The selection is cleared inside the
// reset, so views reading the new rows find none selected. An empty list, as clear() passes, does
// not emit linesAdded().
void CartModel::setLines(std::vector<CartLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    m_selectedKey.clear();
    endResetModel();
    Q_EMIT selectedKeyChanged();
    linesChanged();
    if (!m_lines.empty())
        Q_EMIT linesAdded();
}

void CartModel::select(const QString &key)
{
    if (key == m_selectedKey)
        return;
    // The old row is looked up before the key is replaced, and both rows are announced after it,
    // since views read SelectedRole through m_selectedKey. The old row is -1 when nothing was
    // selected or that line has been removed.
    const int before = rowOf(m_selectedKey);
    m_selectedKey = key;
    if (before >= 0)
        Q_EMIT dataChanged(index(before), index(before), { SelectedRole });
    if (const int after = rowOf(key); after >= 0)
        Q_EMIT dataChanged(index(after), index(after), { SelectedRole });
    Q_EMIT selectedKeyChanged();
}

// Covers what a new quantity or price can alter. The selection is announced by select(), and row
// numbers by the methods that shift rows.
void CartModel::rowChanged(int row)
{
    Q_EMIT dataChanged(index(row), index(row),
        { QtyRole, QtyTextRole, PriceRole, PriceTextRole, SumRole, SumTextRole, PriceManualRole, CanDecreaseRole });
}

// Must run after every change to m_lines, since subtotal() returns the stored value. It adds
// everything up again instead of applying differences, so no error builds up over many edits.
void CartModel::linesChanged()
{
    double sum = 0;
    for (const CartLine &line : m_lines)
        sum += lineSum(line.price, line.qty);
    const double subtotal = roundMoney(sum);
    if (count() != m_countSeen) {
        m_countSeen = count();
        Q_EMIT countChanged();
    }
    // Both sides come from roundMoney(), so an exact comparison works. The new value is stored
    // before the signal, so a listener reads it at once.
    if (subtotal != m_subtotal) {
        m_subtotal = subtotal;
        Q_EMIT subtotalChanged();
    }
}

} // namespace kassa
