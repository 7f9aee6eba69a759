#pragma once

// The terminal choice of the payment dialog: the stored terminals, each tested in parallel when the
// dialog opens (all tests cancelled when it closes), the first preselected, and, as long as the
// cashier has not touched the choice, a switch to the first terminal that answers when the selected
// one does not.

#include "terminals/terminal.h"
#include "terminals/terminalhooks.h"

#include <QAbstractListModel>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kassa {

class TerminalChoiceModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    // The selected row; -1 for paying without a terminal ("termManual").
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool manualSelected READ manualSelected NOTIFY changed)
    // The card part of the payment; the choice is shown only above 0 and with a terminal.
    Q_PROPERTY(double cardAmount READ cardAmount WRITE setCardAmount NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Confirming goes through a terminal (shown and a terminal selected).
    Q_PROPERTY(bool usesTerminal READ usesTerminal NOTIFY changed)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        // "checking", "online" or "offline": the dot's colour.
        AvailabilityRole,
        // "termChecking", "termOnline" or "termOfflineShort": the line under the name.
        AvailabilityKeyRole,
        SelectedRole,
    };

    explicit TerminalChoiceModel(TerminalOps ops, QObject *parent = nullptr);
    ~TerminalChoiceModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] bool manualSelected() const { return m_selected < 0; }
    [[nodiscard]] double cardAmount() const { return m_cardAmount; }
    void setCardAmount(double amount);
    [[nodiscard]] bool shown() const { return m_cardAmount > 0 && !m_rows.isEmpty(); }
    [[nodiscard]] bool usesTerminal() const { return shown() && m_selected >= 0; }
    [[nodiscard]] bool touched() const { return m_touched; }
    // The terminal to pay on (with a bankId its test learned); none without one.
    [[nodiscard]] std::optional<TerminalRecord> selectedTerminal() const;
    [[nodiscard]] QString availability(int row) const;

    // The dialog opened: loads the list, preselects the first and tests all of them.
    Q_INVOKABLE void open();
    // The dialog closed: every test still running is cancelled.
    Q_INVOKABLE void close();
    // The cashier's choice; from then on nothing switches by itself.
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void chooseManual();

Q_SIGNALS:
    void changed();

private:
    enum class Availability { Checking, Online, Offline };
    struct Row {
        TerminalRecord terminal;
        Availability availability = Availability::Checking;
    };
    QCoro::Task<void> test(int row, int generation, CancelPtr cancel);
    void select(int row);

    TerminalOps m_ops;
    QList<Row> m_rows;
    int m_selected = -1;
    bool m_touched = false;
    double m_cardAmount = 0;
    int m_generation = 0;
    CancelPtr m_cancel;
};

} // namespace kassa
