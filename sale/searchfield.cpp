/*
 * A new text, catalog or forgiving setting ends in refresh(), which rebuilds the rows and emits
 * changed(). The list is filled only for text that is neither a known barcode nor a weight label
 * that decodes. m_items and m_rows are filled in step, so a row number from the view finds its
 * item through itemAt().
 */
#include "sale/searchfield.h"

#include "catalog/screenline.h"
#include "core/money/money.h"

#include <algorithm>

namespace kassa {

SearchField::SearchField(PriceOf price, QObject *parent)
    : QObject(parent)
    , m_price(std::move(price))
{
}

void SearchField::setCatalog(const BarcodeIndex *index, QSet<QString> scalePrefixes)
{
    m_index = index;
    m_scalePrefixes = std::move(scalePrefixes);
    refresh();
}

void SearchField::setForgiving(bool forgiving)
{
    if (forgiving == m_forgiving)
        return;
    m_forgiving = forgiving;
    refresh();
}

void SearchField::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    refresh();
}

const CatalogItem *SearchField::itemAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return nullptr;
    // Points into m_items, so it holds only until the next refresh() clears that list.
    return &m_items[static_cast<std::size_t>(row)];
}

void SearchField::moveHighlight(int step)
{
    if (!m_listWanted || m_rows.isEmpty())
        return;
    const int last = static_cast<int>(m_rows.size()) - 1;
    // With nothing picked, Down starts at the first row and Up at the last. After that the ends
    // stop the move without wrapping: in five rows, Down on row 4 stays there and emits nothing.
    const int next = m_highlight < 0 ? (step > 0 ? 0 : last) : std::clamp(m_highlight + step, 0, last);
    if (next == m_highlight)
        return;
    m_highlight = next;
    Q_EMIT changed();
}

void SearchField::escape()
{
    if (m_highlight >= 0) {
        m_highlight = -1;
        Q_EMIT changed();
        return;
    }
    clear();
}

QVariantMap SearchField::rowOf(const CatalogItem &item) const
{
    return { { QStringLiteral("name"), screenLine(item.name) },
        { QStringLiteral("barcode"), item.barcodes.isEmpty() ? QString() : item.barcodes.first().trimmed() },
        { QStringLiteral("barcodes"), item.barcodes.join(QStringLiteral(", ")) },
        { QStringLiteral("priceText"), formatMoney(m_price(item)) } };
}

void SearchField::refresh()
{
    const QString query = m_text.trimmed();
    m_items.clear();
    m_rows.clear();
    // Typing (or a scanner) starts a new list: nothing is picked in it yet.
    m_highlight = -1;
    m_listWanted = m_index && !query.isEmpty() && findByBarcode(*m_index, query).empty()
        && !decodeWeightBarcode(*m_index, query, m_scalePrefixes);
    if (m_listWanted) {
        const ForgivingAnswer answer
            = m_forgiving ? searchForgiving(*m_index, query) : ForgivingAnswer { searchRows(*m_index, query), 0 };
        // Rows from this index on are guesses: with 5 rows and exact = 3, rows 3 and 4 are marked
        // and row 3 also carries guessFirst. The plain search sets it to the row count, so no row
        // is marked.
        const size_t exact = m_forgiving ? answer.exact : answer.rows.size();
        for (size_t i = 0; i < answer.rows.size(); ++i) {
            m_items.push_back(m_index->items().at(answer.rows[i]));
            QVariantMap row = rowOf(m_items.back());
            row.insert(QStringLiteral("guess"), i >= exact);
            row.insert(QStringLiteral("guessFirst"), i == exact);
            m_rows.append(row);
        }
    }
    Q_EMIT changed();
}

} // namespace kassa
