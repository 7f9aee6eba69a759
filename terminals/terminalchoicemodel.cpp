/*
 * Keeps the terminals as rows and tracks which one is selected while their availability tests run
 * side by side. open() rebuilds the rows, selects the first and starts one coroutine per row; each
 * writes its outcome back into its row and may move the selection. The generation number ties a
 * test to the opening that started it: open() and close() raise it, so late outcomes are dropped.
 * A choice by hand sets a flag that ends the automatic switching until the next open().
 */
#include "terminals/terminalchoicemodel.h"

#include "core/log/log.h"
#include "core/store/localstore.h"

#include <QPointer>

namespace kassa {

TerminalChoiceModel::TerminalChoiceModel(TerminalOps ops, QObject *parent)
    : QAbstractListModel(parent)
    , m_ops(std::move(ops))
{
}

TerminalChoiceModel::~TerminalChoiceModel()
{
    close();
}

int TerminalChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QString TerminalChoiceModel::availability(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    switch (m_rows.at(row).availability) {
    case Availability::Checking:
        return QStringLiteral("checking");
    case Availability::Online:
        return QStringLiteral("online");
    case Availability::Offline:
        break;
    }
    return QStringLiteral("offline");
}

QVariant TerminalChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.terminal.id;
    case NameRole:
        return row.terminal.name;
    case AvailabilityRole:
        return availability(index.row());
    case AvailabilityKeyRole:
        switch (row.availability) {
        case Availability::Checking:
            return QStringLiteral("termChecking");
        case Availability::Online:
            return QStringLiteral("termOnline");
        case Availability::Offline:
            return QStringLiteral("termOfflineShort");
        }
        return {};
    case SelectedRole:
        return index.row() == m_selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> TerminalChoiceModel::roleNames() const
{
    return { { IdRole, "terminalId" }, { NameRole, "name" }, { AvailabilityRole, "availability" },
        { AvailabilityKeyRole, "availabilityKey" }, { SelectedRole, "selected" } };
}

void TerminalChoiceModel::setCardAmount(double amount)
{
    if (amount == m_cardAmount)
        return;
    m_cardAmount = amount;
    Q_EMIT changed();
}

std::optional<TerminalRecord> TerminalChoiceModel::selectedTerminal() const
{
    if (m_selected < 0 || m_selected >= m_rows.size())
        return std::nullopt;
    return m_rows.at(m_selected).terminal;
}

void TerminalChoiceModel::open()
{
    close();
    // Rows and selection change inside one reset, so a view never reads the old selected index
    // against the new rows.
    beginResetModel();
    m_rows.clear();
    if (m_ops.load) {
        try {
            // A throw from load() comes before the first append, so the list stays empty and the
            // selection becomes -1.
            for (const TerminalRecord &terminal : m_ops.load())
                m_rows.append({ terminal, Availability::Checking });
        } catch (const StoreError &error) {
            // Unreadable list: the card is taken without a terminal, as with none.
            qCWarning(lcRoot).noquote() << "terminal list unreadable:" << error.message;
        }
    }
    m_selected = m_rows.isEmpty() ? -1 : 0;
    m_touched = false;
    endResetModel();
    Q_EMIT changed();

    // On a new model close() has just made it 1 and this makes it 2; closing makes it 3, and tests
    // holding 2 no longer apply.
    const int generation = ++m_generation;
    m_cancel = makeCancel();
    if (!m_ops.test)
        return;
    for (int row = 0; row < m_rows.size(); ++row)
        test(row, generation, m_cancel);
}

void TerminalChoiceModel::close()
{
    // Raised before firing: a test that ends inside fire() must already find its generation
    // outdated, or the cancelled row would turn offline.
    ++m_generation;
    if (m_cancel)
        m_cancel->fire();
    m_cancel.reset();
}

void TerminalChoiceModel::choose(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Set even when the row is already selected: confirming the preselected terminal also ends the
    // automatic switching.
    m_touched = true;
    select(row);
}

void TerminalChoiceModel::chooseManual()
{
    m_touched = true;
    select(-1);
}

void TerminalChoiceModel::select(int row)
{
    if (row == m_selected)
        return;
    const int before = m_selected;
    m_selected = row;
    // -1 has no row to repaint: going from row 0 to manual announces row 0 only.
    for (const int changedRow : { before, row }) {
        if (changedRow >= 0)
            Q_EMIT dataChanged(index(changedRow), index(changedRow), { SelectedRole });
    }
    Q_EMIT changed();
}

QCoro::Task<void> TerminalChoiceModel::test(int row, int generation, CancelPtr cancel)
{
    QPointer<TerminalChoiceModel> self(this);
    // Copied into the coroutine frame, so the callable outlives a model destroyed during the wait.
    const auto testOp = m_ops.test;
    bool online = false;
    std::optional<QString> bankId;
    try {
        bankId = co_await testOp(m_rows.at(row).terminal, cancel);
        online = true;
    } catch (...) {
        online = false;
    }
    if (!self || generation != self->m_generation)
        co_return;
    // The row number still fits: the rows are replaced only by open(), which raises the
    // generation.
    Row &entry = self->m_rows[row];
    entry.availability = online ? Availability::Online : Availability::Offline;
    if (bankId && !bankId->isEmpty())
        entry.terminal.bankId = *bankId;
    Q_EMIT self->dataChanged(self->index(row), self->index(row), { AvailabilityRole, AvailabilityKeyRole });
    // Untouched: away from a selected terminal that does not answer, to the first one that does.
    if (!self->m_touched && self->m_selected >= 0
        && self->m_rows.at(self->m_selected).availability == Availability::Offline) {
        // Runs after each applied outcome: with row 0 offline, row 1 still checking and row 2
        // online, row 2 is selected and stays so if row 1 answers later.
        for (int other = 0; other < self->m_rows.size(); ++other) {
            if (self->m_rows.at(other).availability == Availability::Online) {
                self->select(other);
                break;
            }
        }
    }
    Q_EMIT self->changed();
}

} // namespace kassa
