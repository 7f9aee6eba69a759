#pragma once

// A cart line's quantity and price as the cashier changes them: the number prompt it opens, the
// checks of its OK, and removing a line with its undo.

#include "catalog/catalogitem.h"
#include "sale/cartmodel.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>

namespace kassa {

class Language;

class LineEdits : public QObject {
    Q_OBJECT
    // The line whose prompt is open, and whether it asks the quantity (else the price).
    Q_PROPERTY(QString key READ key NOTIFY promptChanged)
    Q_PROPERTY(bool forQty READ forQty NOTIFY promptChanged)
    // The number prompt's inputs in the cashier's language: { title, initial, suffix, allowDecimal,
    // leftStep, rightStep }.
    Q_PROPERTY(QVariantMap prompt READ prompt NOTIFY promptChanged)
    Q_PROPERTY(bool mayDelete READ mayDelete NOTIFY rightsChanged)

public:
    using ItemLookup = std::function<std::optional<CatalogItem>(const QString &id)>;
    using Rights = std::function<bool(const QString &right)>;

    LineEdits(CartModel &cart, Language &language, ItemLookup item, Rights hasRight, QObject *parent = nullptr);

    [[nodiscard]] const QString &key() const { return m_key; }
    [[nodiscard]] bool forQty() const { return m_forQty; }
    [[nodiscard]] const QVariantMap &prompt() const { return m_prompt; }
    [[nodiscard]] bool mayDelete() const { return m_hasRight(QStringLiteral("posDeleteLine")); }
    // The cashier's rights changed.
    void rightsUpdated() { Q_EMIT rightsChanged(); }

    Q_INVOKABLE void openQty(const QString &key);
    Q_INVOKABLE void openPrice(const QString &key);
    // The prompt's OK: an error text to show, or empty when stored (and promptDone follows).
    Q_INVOKABLE QString submitQty(const QString &key, const QVariant &value);
    Q_INVOKABLE QString submitPrice(const QString &key, const QVariant &value);
    Q_INVOKABLE void removeLine(const QString &key);
    Q_INVOKABLE void undoRemove(int token);

Q_SIGNALS:
    void promptChanged();
    void rightsChanged();
    // The prompt is to be shown (forQty tells which), or is done with.
    void promptOpened();
    void promptDone();
    void denied(const QString &key);
    // An info toast with the undo action; undoRemove(token) brings the line back.
    void lineRemoved(const QString &name, int token);

private:
    CartModel &m_cart;
    Language &m_language;
    ItemLookup m_item;
    Rights m_hasRight;
    QString m_key;
    bool m_forQty = true;
    QVariantMap m_prompt;
    std::map<int, CartModel::RemovedLine> m_removed; // by undo token
    int m_nextRemovalToken = 0;
};

} // namespace kassa
