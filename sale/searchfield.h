#pragma once

// The sale screen's search field: what is typed, whether it asks for the results list (a name, not a
// known code or scale label), the results with their prices in the active tier, and the row picked
// with the arrow keys. What Enter does with the text is the screen's.

#include "catalog/barcodeindex.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace kassa {

class SearchField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(bool listWanted READ listWanted NOTIFY changed)
    // The result row picked with the arrow keys (Enter adds it); -1 without one.
    Q_PROPERTY(int highlight READ highlight NOTIFY changed)

public:
    // The price a row shows for an item (the active tier's).
    using PriceOf = std::function<double(const CatalogItem &item)>;

    explicit SearchField(PriceOf price, QObject *parent = nullptr);

    // The catalog searched (it must outlive this field, or be replaced first) and the scale
    // label prefixes; the results are found again.
    void setCatalog(const BarcodeIndex *index, QSet<QString> scalePrefixes);
    // Prices changed (another tier): the results are found again.
    void refresh();
    // Whether the results go on past the exact ones: the other layout, Latin written in Cyrillic, one
    // typo per word (on by default; a shop's setting). A row found so says so (`guess`, and
    // `guessFirst` on the first of them, where the list puts its quiet heading).
    void setForgiving(bool forgiving);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] QVariantList results() const { return m_rows; }
    [[nodiscard]] bool listWanted() const { return m_listWanted; }
    [[nodiscard]] int highlight() const { return m_highlight; }
    // The item of a result row; null outside the list.
    [[nodiscard]] const CatalogItem *itemAt(int row) const; // null past the list
    // A row as the results list and the shared-code choice show it.
    [[nodiscard]] QVariantMap rowOf(const CatalogItem &item) const;

    Q_INVOKABLE void clear() { setText(QString()); }
    // Down (+1) and Up (-1): moves the highlight through the results shown.
    Q_INVOKABLE void moveHighlight(int step);
    // Escape: drops the highlight first, the text after that.
    Q_INVOKABLE void escape();

Q_SIGNALS:
    void changed();

private:
    PriceOf m_price;
    const BarcodeIndex *m_index = nullptr;
    QSet<QString> m_scalePrefixes;
    QString m_text;
    ItemList m_items;
    QVariantList m_rows;
    bool m_listWanted = false;
    bool m_forgiving = true;
    int m_highlight = -1;
};

} // namespace kassa
