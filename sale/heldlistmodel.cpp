#include "sale/heldlistmodel.h"

#include "catalog/screenline.h"
#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/time/timestamps.h"

namespace kassa {

namespace {

constexpr int kNamesShown = 3;

QString detailOf(const HeldSale &sale)
{
    QStringList names;
    for (qsizetype i = 0; i < sale.lines.size() && i < kNamesShown; ++i)
        names.append(screenLine(sale.lines.at(i).name));
    QString namesText = names.join(QStringLiteral(", "));
    if (sale.lines.size() > kNamesShown)
        namesText += QStringLiteral("…");
    return formatDateTime(sale.createdAt) + QStringLiteral(" · ") + sale.cashierName + QStringLiteral(" · ")
        + namesText;
}

} // namespace

HeldListModel::HeldListModel(std::shared_ptr<LocalStore> store, const Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(std::move(store))
    , m_clock(clock)
{
}

HeldListModel::~HeldListModel() = default;

int HeldListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant HeldListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HeldSale &sale = m_sales.at(index.row());
    switch (role) {
    case IdRole:
        return sale.id;
    case SumTextRole:
        return formatMoney(sale.sum());
    case PositionsRole:
        return static_cast<int>(sale.lines.size());
    case DetailTextRole:
        return detailOf(sale);
    case ArmedRole:
        return index.row() == m_armedRow;
    default:
        return {};
    }
}

QHash<int, QByteArray> HeldListModel::roleNames() const
{
    return { { IdRole, "heldId" }, { SumTextRole, "sumText" }, { PositionsRole, "positions" },
        { DetailTextRole, "detailText" }, { ArmedRole, "armed" } };
}

void HeldListModel::setCartHasLines(bool hasLines)
{
    if (hasLines == m_cartHasLines)
        return;
    m_cartHasLines = hasLines;
    Q_EMIT cartHasLinesChanged();
}

int HeldListModel::load()
{
    QList<HeldSale> sales;
    try {
        if (m_store) {
            for (const QJsonObject &json : m_store->listHeld())
                sales.append(HeldSale::fromJson(json));
        }
    } catch (const StoreError &error) {
        qCWarning(lcStore) << "held sales could not be read:" << error.message;
        sales.clear();
    }
    beginResetModel();
    m_sales = sales;
    m_armedRow = -1;
    endResetModel();
    Q_EMIT countChanged();
    Q_EMIT armedRowChanged();
    return count();
}

HeldSale HeldListModel::hold(const QList<CartLine> &lines, const QString &priceTierCode, const QString &cashierName,
    const QString &attemptSaleUuid)
{
    if (!m_store)
        throw StoreError { QStringLiteral("no store") };
    HeldSale sale = makeHeldSale(lines, priceTierCode, cashierName, m_clock);
    sale.attemptSaleUuid = attemptSaleUuid;
    m_store->putHeld(sale.toJson());
    beginInsertRows({}, count(), count());
    m_sales.append(sale);
    endInsertRows();
    Q_EMIT countChanged();
    return sale;
}

void HeldListModel::setArmedRow(int row)
{
    if (row == m_armedRow)
        return;
    const int before = m_armedRow;
    m_armedRow = row;
    for (const int changed : { before, row }) {
        if (changed >= 0 && changed < count())
            Q_EMIT dataChanged(index(changed), index(changed), { ArmedRole });
    }
    Q_EMIT armedRowChanged();
}

bool HeldListModel::dropRow(int row)
{
    try {
        m_store->delHeld(m_sales.at(row).id);
    } catch (const StoreError &error) {
        qCWarning(lcStore) << "a held sale could not be deleted:" << error.message;
        Q_EMIT storeFailed(error.message);
        return false;
    }
    setArmedRow(-1);
    beginRemoveRows({}, row, row);
    m_sales.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

bool HeldListModel::pressDelete(int row)
{
    if (row < 0 || row >= count())
        return false;
    if (m_armedRow != row) {
        setArmedRow(row);
        return false;
    }
    return dropRow(row);
}

void HeldListModel::disarm(int row)
{
    if (row == m_armedRow)
        setArmedRow(-1);
}

bool HeldListModel::restore(int row)
{
    if (row < 0 || row >= count() || m_cartHasLines)
        return false;
    // Out of the store first: a sale that stayed stored could be restored, and sold, twice.
    const HeldSale sale = m_sales.at(row);
    if (!sale.attemptSaleUuid.isEmpty()) {
        try {
            if (m_store->getReceipt(sale.attemptSaleUuid)) {
                if (dropRow(row))
                    Q_EMIT refused(QStringLiteral("heldSoldByTerminal"));
                return false;
            }
            if (m_attemptOpen && m_attemptOpen(sale.attemptSaleUuid)) {
                Q_EMIT refused(QStringLiteral("heldAttemptOpen"));
                return false;
            }
        } catch (const StoreError &error) {
            qCWarning(lcStore) << "the card payment of a held sale could not be looked up:" << error.message;
            Q_EMIT storeFailed(error.message);
            return false;
        }
    }
    if (!dropRow(row))
        return false;
    Q_EMIT restored(sale);
    return true;
}

} // namespace kassa
