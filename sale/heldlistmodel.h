#pragma once

// The till's held sales as the sale screen keeps them: loaded when the screen opens, then kept in step
// with every hold, restore and delete. It also carries the list dialog's state: which row's delete
// button waits for its second press, and whether restoring is allowed (not while the cart has lines).

#include "sale/heldsale.h"

#include <QAbstractListModel>
#include <functional>
#include <memory>

namespace kassa {

class Clock;
class LocalStore;

class HeldListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int armedRow READ armedRow NOTIFY armedRowChanged)
    Q_PROPERTY(bool cartHasLines READ cartHasLines WRITE setCartHasLines NOTIFY cartHasLinesChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SumTextRole, // the sum of the line sums as money
        PositionsRole, // number of lines
        DetailTextRole, // time · cashier · the first three names
        ArmedRole, // the delete button waits for its second press
    };

    HeldListModel(std::shared_ptr<LocalStore> store, const Clock &clock, QObject *parent = nullptr);
    ~HeldListModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_sales.size()); }
    [[nodiscard]] int armedRow() const { return m_armedRow; }
    [[nodiscard]] bool cartHasLines() const { return m_cartHasLines; }
    void setCartHasLines(bool hasLines);
    [[nodiscard]] const QList<HeldSale> &sales() const { return m_sales; }

    // Reads the held sales from the store, oldest first; an unreadable store reads as none. Gives the
    // count, which the reminder shows when above 0.
    int load();
    // Stores the cart as a held sale and appends it. Throws StoreError, in which case nothing is held
    // and the cart must stay as it is.
    HeldSale hold(const QList<CartLine> &lines, const QString &priceTierCode, const QString &cashierName,
        const QString &attemptSaleUuid = {});
    // Whether the card payment of a held sale's uuid is still open (see HeldSale::attemptSaleUuid).
    void setAttemptOpen(std::function<bool(const QString &saleUuid)> open) { m_attemptOpen = std::move(open); }

    // A press on a row's delete button: the first arms it (disarming any other row), the second
    // deletes the held sale. True when deleted.
    Q_INVOKABLE bool pressDelete(int row);
    // The row's delete button lost the focus: it turns back.
    Q_INVOKABLE void disarm(int row);
    // Takes the held sale out of the store and the list and emits restored(); refused while the cart
    // has lines, and while the card payment it was held during is open (refused says why). One whose
    // payment went through is sold already: it leaves the list. False when refused or the store failed
    // (storeFailed then says why).
    Q_INVOKABLE bool restore(int row);

Q_SIGNALS:
    void countChanged();
    void armedRowChanged();
    void cartHasLinesChanged();
    void restored(const kassa::HeldSale &sale);
    void storeFailed(const QString &message);
    // A dictionary key: why the held sale did not come back.
    void refused(const QString &key);

private:
    std::function<bool(const QString &)> m_attemptOpen;
    void setArmedRow(int row);
    bool dropRow(int row);

    std::shared_ptr<LocalStore> m_store;
    const Clock &m_clock;
    QList<HeldSale> m_sales;
    int m_armedRow = -1;
    bool m_cartHasLines = false;
};

} // namespace kassa
