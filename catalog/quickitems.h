#pragma once

// The quick items picker: the shop's quick sections resolved against the catalog, the section being
// looked at, and a selection that spans sections and keeps the order in which items were selected.

#include "catalog/barcodeindex.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QObject>
#include <QStringList>
#include <functional>

namespace kassa {

struct QuickSection {
    QString id;
    QString name;
    QStringList itemIds; // display order

    [[nodiscard]] static QuickSection fromJson(const QJsonObject &json);
};

// A missing or malformed list reads as no sections.
[[nodiscard]] std::vector<QuickSection> quickSectionsFromJson(const QJsonArray &sections);
// How many item references the sections hold (an item in two sections counts twice).
[[nodiscard]] int quickItemRefs(const QJsonArray &sections);

class QuickItems;

// The sections shown: roles name, count (resolved items), selected (of them in the selection).
class QuickSectionList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, CountRole, SelectedRole };
    explicit QuickSectionList(QuickItems *owner);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    friend class QuickItems;
    QuickItems *m_owner;
};

// The items of the open section: roles itemId, name, price (formatted), selected.
class QuickTileList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ItemIdRole = Qt::UserRole + 1, NameRole, PriceRole, SelectedRole };
    explicit QuickTileList(QuickItems *owner);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    friend class QuickItems;
    QuickItems *m_owner;
};

class QuickItems : public QObject {
    Q_OBJECT
    Q_PROPERTY(kassa::QuickSectionList *sections READ sections CONSTANT)
    Q_PROPERTY(kassa::QuickTileList *tiles READ tiles CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY sectionsChanged)
    // -1 while the section grid is shown.
    Q_PROPERTY(int currentSection READ currentSection NOTIFY currentSectionChanged)
    Q_PROPERTY(QString currentSectionName READ currentSectionName NOTIFY currentSectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(double selectedSum READ selectedSum NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSumText READ selectedSumText NOTIFY selectionChanged)

public:
    using PriceFunction = std::function<double(const CatalogItem &)>;

    explicit QuickItems(QObject *parent = nullptr);

    // Starts afresh: sections resolved against the index's items (unknown ids dropped, sections left
    // empty hidden), nothing selected, the section grid shown. price gives an item's price for the
    // current tier.
    void open(const std::vector<QuickSection> &sections, const BarcodeIndex &index, PriceFunction price);

    [[nodiscard]] QuickSectionList *sections() { return &m_sectionList; }
    [[nodiscard]] QuickTileList *tiles() { return &m_tileList; }
    [[nodiscard]] bool empty() const { return m_sections.empty(); }
    [[nodiscard]] int currentSection() const { return m_current; }
    [[nodiscard]] QString currentSectionName() const;
    [[nodiscard]] int selectedCount() const { return int(m_selection.size()); }
    [[nodiscard]] double selectedSum() const { return m_selectedSum; }
    [[nodiscard]] QString selectedSumText() const;
    // Rows of the index's items, in the order chosen.
    [[nodiscard]] const std::vector<uint32_t> &selection() const { return m_selection; }

    Q_INVOKABLE void openSection(int row);
    Q_INVOKABLE void back();
    // A tile pressed: with nothing selected the item is chosen at once, otherwise it is toggled.
    Q_INVOKABLE void press(int row);
    // The tile's check button: always toggles.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void clear();
    // Chooses the selection in the order it was made; nothing when it is empty.
    Q_INVOKABLE void addSelected();

Q_SIGNALS:
    void sectionsChanged();
    void currentSectionChanged();
    void selectionChanged();
    // The `_id`s of the chosen items, in order.
    void chosen(const QStringList &itemIds);

private:
    friend class QuickSectionList;
    friend class QuickTileList;
    struct Resolved {
        QString name;
        std::vector<uint32_t> items; // rows of the index's items
    };

    [[nodiscard]] bool isSelected(uint32_t item) const;
    [[nodiscard]] int selectedIn(const Resolved &section) const;
    [[nodiscard]] std::optional<uint32_t> tile(int row) const;
    void setSelection(std::vector<uint32_t> selection);

    BarcodeIndex m_index; // the items the rows refer to
    PriceFunction m_price;
    std::vector<Resolved> m_sections;
    int m_current = -1;
    std::vector<uint32_t> m_selection;
    double m_selectedSum = 0;
    QuickSectionList m_sectionList;
    QuickTileList m_tileList;
};

} // namespace kassa
