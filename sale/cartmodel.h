#pragma once

// The lines of the sale being rung up, as the sale screen's cart table draws them: adding with the
// merge rules, steps, hand-set quantities and prices, removal with undo, re-pricing and the subtotal.

#include "catalog/catalogitem.h"
#include "core/records/cartline.h"

#include <QAbstractListModel>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kassa {

class CartModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(double subtotal READ subtotal NOTIFY subtotalChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectedKeyChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        NumberRole, // from 1
        NameRole,
        UnitRole, // the line's unit; a universal line shows its marker instead (UniversalRole)
        QtyRole,
        QtyTextRole,
        PriceRole,
        PriceTextRole,
        SumRole,
        SumTextRole,
        PriceManualRole,
        UniversalRole,
        SelectedRole,
        CanDecreaseRole, // the − button: a step never takes a line to 0
    };
    Q_ENUM(Role)

    // What undo needs to put a removed line back.
    struct RemovedLine {
        CartLine line;
        int position = 0;
    };

    // The largest quantity the quantity dialog takes.
    static constexpr double kMaxQty = 100'000;

    using ItemLookup = std::function<std::optional<CatalogItem>(const QString &itemId)>;

    explicit CartModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] double subtotal() const { return m_subtotal; }
    [[nodiscard]] int count() const { return static_cast<int>(m_lines.size()); }
    [[nodiscard]] QString selectedKey() const { return m_selectedKey; }
    [[nodiscard]] const std::vector<CartLine> &lines() const { return m_lines; }
    [[nodiscard]] int rowOf(const QString &key) const;
    [[nodiscard]] const CartLine *line(const QString &key) const;

    // Each item joins the first line of the same item whose price was not typed by hand, or starts a
    // new line at its tier price. qty must be above 0; otherwise nothing is added and false returned.
    bool addItems(
        const std::vector<CatalogItem> &items, double qty, const QString &tierCode, const QString &defaultTierCode);
    // Always a new line; name, price and qty as given (the dialog has checked them).
    bool addUniversalLine(const QString &name, double price, double qty, const QString &unitText);
    // direction > 0 adds one unit, < 0 takes one away (refused while the quantity is 1 or less); selects
    // the line without scrolling. The sum is kept to 2 decimals: 1.235 + 1 gives 2.24.
    Q_INVOKABLE bool stepQty(const QString &key, int direction);
    // Stores roundQty(qty); refused outside (0, 100 000]. The selection does not move.
    bool setQty(const QString &key, double qty);
    // Stores roundMoney(price) and marks it hand-set; refused below 0.
    bool setPrice(const QString &key, double price);
    std::optional<RemovedLine> removeLine(const QString &key);
    // Puts the line back at its old position in the cart as it is now (or at the end when the cart
    // got shorter); false when a line with its key is already there.
    bool undoRemove(const RemovedLine &removed);
    // Lines of catalog items still in the catalog take their price for the tier; hand-set prices and
    // universal lines keep theirs.
    void repriceForTier(const QString &tierCode, const QString &defaultTierCode, const ItemLookup &findItem);
    Q_INVOKABLE void clear();
    // The cart becomes these lines (a restored held sale), nothing selected.
    void setLines(std::vector<CartLine> lines);

Q_SIGNALS:
    void subtotalChanged();
    void countChanged();
    void selectedKeyChanged();
    // The view brings this row into view (nearest edge).
    void scrollToRow(int row);
    // Lines were added: the screen hides the banner of the previous sale.
    void linesAdded();

private:
    void select(const QString &key);
    void rowChanged(int row);
    void linesChanged();

    std::vector<CartLine> m_lines;
    QString m_selectedKey;
    double m_subtotal = 0;
    int m_countSeen = 0; // the count last announced
};

} // namespace kassa
