#include "catalog/quickitems.h"

#include "catalog/screenline.h"
#include "core/money/money.h"

#include <QHash>
#include <QJsonObject>

namespace kassa {

QuickSection QuickSection::fromJson(const QJsonObject &json)
{
    QuickSection section;
    section.id = json.value(QLatin1String("_id")).toString();
    section.name = json.value(QLatin1String("name")).toString();
    for (const QJsonValue &id : json.value(QLatin1String("itemIds")).toArray()) {
        if (id.isString())
            section.itemIds.append(id.toString());
    }
    return section;
}

int quickItemRefs(const QJsonArray &sections)
{
    int refs = 0;
    for (const QJsonValue &section : sections)
        refs += static_cast<int>(section.toObject().value(QLatin1String("itemIds")).toArray().size());
    return refs;
}

std::vector<QuickSection> quickSectionsFromJson(const QJsonArray &sections)
{
    std::vector<QuickSection> out;
    for (const QJsonValue &value : sections) {
        if (value.isObject())
            out.push_back(QuickSection::fromJson(value.toObject()));
    }
    return out;
}

QuickSectionList::QuickSectionList(QuickItems *owner)
    : m_owner(owner)
{
}

int QuickSectionList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_owner->m_sections.size());
}

QVariant QuickSectionList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &section = m_owner->m_sections[index.row()];
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return screenLine(section.name);
    case CountRole:
        return int(section.items.size());
    case SelectedRole:
        return m_owner->selectedIn(section);
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickSectionList::roleNames() const
{
    return { { NameRole, "name" }, { CountRole, "count" }, { SelectedRole, "selected" } };
}

QuickTileList::QuickTileList(QuickItems *owner)
    : m_owner(owner)
{
}

int QuickTileList::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_owner->m_current < 0)
        return 0;
    return int(m_owner->m_sections[m_owner->m_current].items.size());
}

QVariant QuickTileList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const std::optional<uint32_t> row = m_owner->tile(index.row());
    if (!row)
        return {};
    const CatalogItems &items = m_owner->m_index.items();
    switch (role) {
    case ItemIdRole:
        return items.id(*row);
    case NameRole:
    case Qt::DisplayRole:
        return screenLine(items.name(*row));
    case PriceRole:
        return formatMoney(m_owner->m_price(items.at(*row)));
    case SelectedRole:
        return m_owner->isSelected(*row);
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickTileList::roleNames() const
{
    return { { ItemIdRole, "itemId" }, { NameRole, "name" }, { PriceRole, "price" }, { SelectedRole, "selected" } };
}

QuickItems::QuickItems(QObject *parent)
    : QObject(parent)
    , m_price([](const CatalogItem &) { return 0.0; })
    , m_sectionList(this)
    , m_tileList(this)
{
}

void QuickItems::open(const std::vector<QuickSection> &sections, const BarcodeIndex &index, PriceFunction price)
{
    m_sectionList.beginResetModel();
    m_tileList.beginResetModel();
    m_index = index;
    m_price = std::move(price);
    m_sections.clear();
    for (const QuickSection &section : sections) {
        Resolved resolved { section.name, {} };
        for (const QString &id : section.itemIds) {
            if (const std::optional<uint32_t> row = index.rowOfId(id)) // the first item of an id
                resolved.items.push_back(*row);
        }
        if (!resolved.items.empty())
            m_sections.push_back(std::move(resolved));
    }
    m_current = -1;
    m_selection.clear();
    m_selectedSum = 0;
    m_tileList.endResetModel();
    m_sectionList.endResetModel();
    Q_EMIT sectionsChanged();
    Q_EMIT currentSectionChanged();
    Q_EMIT selectionChanged();
}

QString QuickItems::currentSectionName() const
{
    return m_current < 0 ? QString() : m_sections[m_current].name;
}

QString QuickItems::selectedSumText() const
{
    return formatMoney(m_selectedSum);
}

void QuickItems::openSection(int row)
{
    if (row < 0 || row >= int(m_sections.size()) || row == m_current)
        return;
    m_tileList.beginResetModel();
    m_current = row;
    m_tileList.endResetModel();
    Q_EMIT currentSectionChanged();
}

void QuickItems::back()
{
    if (m_current < 0)
        return;
    m_tileList.beginResetModel();
    m_current = -1;
    m_tileList.endResetModel();
    Q_EMIT currentSectionChanged();
}

void QuickItems::press(int row)
{
    const std::optional<uint32_t> item = tile(row);
    if (!item)
        return;
    if (m_selection.empty())
        Q_EMIT chosen({ m_index.items().id(*item) });
    else
        toggle(row);
}

void QuickItems::toggle(int row)
{
    const std::optional<uint32_t> item = tile(row);
    if (!item)
        return;
    std::vector<uint32_t> next = m_selection;
    const auto found = std::find(next.begin(), next.end(), *item);
    if (found == next.end())
        next.push_back(*item);
    else
        next.erase(found);
    setSelection(std::move(next));
}

void QuickItems::clear()
{
    setSelection({});
}

void QuickItems::addSelected()
{
    if (m_selection.empty())
        return;
    QStringList ids;
    for (uint32_t item : m_selection)
        ids.append(m_index.items().id(item));
    Q_EMIT chosen(ids);
}

bool QuickItems::isSelected(uint32_t item) const
{
    return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

int QuickItems::selectedIn(const Resolved &section) const
{
    return int(
        std::count_if(section.items.begin(), section.items.end(), [this](uint32_t item) { return isSelected(item); }));
}

std::optional<uint32_t> QuickItems::tile(int row) const
{
    if (m_current < 0 || row < 0 || row >= int(m_sections[m_current].items.size()))
        return std::nullopt;
    return m_sections[m_current].items[row];
}

void QuickItems::setSelection(std::vector<uint32_t> selection)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    m_selectedSum = 0;
    for (uint32_t item : m_selection)
        m_selectedSum = roundMoney(m_selectedSum + m_price(m_index.items().at(item)));
    const int sections = int(m_sections.size());
    if (sections > 0)
        Q_EMIT m_sectionList.dataChanged(
            m_sectionList.index(0), m_sectionList.index(sections - 1), { QuickSectionList::SelectedRole });
    const int tiles = m_tileList.rowCount();
    if (tiles > 0)
        Q_EMIT m_tileList.dataChanged(
            m_tileList.index(0), m_tileList.index(tiles - 1), { QuickTileList::SelectedRole });
    Q_EMIT selectionChanged();
}

} // namespace kassa
