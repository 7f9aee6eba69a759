/*
 * Shows the journal's open attempts as list rows and carries each to a stored record or a plain
 * close. The rows are a snapshot: reload replaces it whole, and the paths that close an attempt
 * end there, so row numbers hold only until the next reload. Outcomes that moved money go through
 * recordAndSettle, which stores first and closes the journal entry second. Asking the terminal and
 * checking a PIN are coroutines that work on their own copy of the attempt, mark its id in m_busy
 * while they wait, and check that the model still exists before touching it again.
 */
#include "terminals/openattemptsmodel.h"

#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/time/timestamps.h"

#include <QPointer>

namespace kassa {

OpenAttemptsModel::OpenAttemptsModel(TerminalOps ops, RecordAttempt record, QObject *parent)
    : QAbstractListModel(parent)
    , m_ops(std::move(ops))
    , m_record(std::move(record))
{
}

int OpenAttemptsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant OpenAttemptsModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index kept from before a reload that shortened the list.
    if (!index.isValid() || index.row() >= m_attempts.size())
        return {};
    const TerminalAttempt &attempt = m_attempts.at(index.row());
    switch (role) {
    case IdRole:
        return attempt.id;
    case KindRole:
        return attempt.kind;
    case TerminalNameRole:
        return attempt.terminalName;
    case AmountTextRole:
        return formatMoney(attempt.amount);
    case StartedTextRole:
        return formatDateTime(attempt.startedAt);
    case CashierNameRole:
        return attempt.cashierName;
    case ReceiptNoRole:
        return attempt.receiptNo;
    case HasResultRole:
        return attempt.hasResult();
    case CanRecheckRole:
        // The same conditions under which recheck() agrees to run, apart from the busy check;
        // change both together.
        return !attempt.hasResult() && attempt.provider == kKaspi && !attempt.processId.isEmpty();
    case NeedsPinRole:
        return attempt.kind == QLatin1String("purchase");
    case BusyRole:
        return m_busy.contains(attempt.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> OpenAttemptsModel::roleNames() const
{
    return { { IdRole, "attemptId" }, { KindRole, "kind" }, { TerminalNameRole, "terminalName" },
        { AmountTextRole, "amountText" }, { StartedTextRole, "startedText" }, { CashierNameRole, "cashierName" },
        { ReceiptNoRole, "receiptNo" }, { HasResultRole, "hasResult" }, { CanRecheckRole, "canRecheck" },
        { NeedsPinRole, "needsPin" }, { BusyRole, "busy" } };
}

// Busy state is kept by attempt id, not by row, so the role is announced for the whole list. An
// empty list is skipped because its last row would be -1, an invalid index.
void OpenAttemptsModel::busyChanged()
{
    if (!m_attempts.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), { BusyRole });
}

// Reads the journal before the reset begins, so a failed read shows a toast and leaves the
// previous rows in place. Without a journal the list becomes empty.
void OpenAttemptsModel::reload()
{
    QList<TerminalAttempt> attempts;
    if (m_ops.journal) {
        try {
            attempts = m_ops.journal->openAttempts();
        } catch (const StoreError &error) {
            Q_EMIT toast(QStringLiteral("error"), QString(), { { QStringLiteral("text"), error.message } });
            return;
        }
    }
    beginResetModel();
    m_attempts = attempts;
    endResetModel();
    Q_EMIT changed();
}

// Looks the terminal up by the id saved with the attempt. A deleted terminal and an unreadable
// list both give nothing: runRecheck then stops with a toast, while manualResult merely leaves the
// terminal identifier empty.
std::optional<TerminalRecord> OpenAttemptsModel::terminalOf(const TerminalAttempt &attempt) const
{
    if (!m_ops.load)
        return std::nullopt;
    try {
        for (const TerminalRecord &terminal : m_ops.load()) {
            if (terminal.id == attempt.terminalRecordId)
                return terminal;
        }
    } catch (const StoreError &error) {
        qCWarning(lcRoot).noquote() << "terminal list unreadable:" << error.message;
    }
    return std::nullopt;
}

// Builds the result for an outcome a person vouches for. A refund with a saved payment takes over
// that payment's provider, terminal and method, so a refund of a "qr" payment stays "qr"; anything
// else takes the attempt's own terminal and counts as "card". The manual mark later makes
// canRefundOnTerminal refuse such a payment.
TerminalResult OpenAttemptsModel::manualResult(const TerminalAttempt &attempt) const
{
    TerminalResult result;
    if (attempt.kind == QLatin1String("refund") && !attempt.payment.isEmpty()) {
        const TerminalResult payment = TerminalResult::fromJson(attempt.payment);
        result.provider = payment.provider;
        result.terminalName = payment.terminalName;
        result.terminalId = payment.terminalId;
        result.method = payment.method;
    } else {
        result.provider = attempt.provider;
        result.terminalName = attempt.terminalName;
        if (const std::optional<TerminalRecord> terminal = terminalOf(attempt))
            result.terminalId = terminal->bankId;
        result.method = QStringLiteral("card");
    }
    result.manual = true;
    return result;
}

// Reloads even when closing failed, so the list shows what the journal really holds.
void OpenAttemptsModel::settle(const QString &id)
{
    if (!m_ops.journal)
        return;
    try {
        m_ops.journal->settle(id);
    } catch (const StoreError &error) {
        Q_EMIT toast(QStringLiteral("error"), QString(), { { QStringLiteral("text"), error.message } });
    }
    reload();
}

// Storing comes before closing: if the program stops in between, the entry is still open and
// isRecorded keeps the next try from storing the sale or refund twice. When a store error
// interrupts this, the result is saved in the journal entry, which then offers record() instead of
// a new recheck.
void OpenAttemptsModel::recordAndSettle(const TerminalAttempt &attempt, const TerminalResult &result)
{
    try {
        // Stored already (the entry outlived its record): closing it is all that is left.
        if (m_ops.journal && m_ops.journal->isRecorded(attempt)) {
            settle(attempt.id);
            return;
        }
        if (m_record)
            m_record(attempt, result);
    } catch (const StoreError &error) {
        // Not stored: the attempt stays open with its result, to be recorded later.
        try {
            if (m_ops.journal)
                m_ops.journal->setResult(attempt.id, result);
        } catch (const StoreError &) {
            // The store that refused the record refuses this too; the entry stays as it was.
        }
        Q_EMIT toast(QStringLiteral("error"), QString(), { { QStringLiteral("text"), error.message } });
        reload();
        return;
    }
    settle(attempt.id);
}

void OpenAttemptsModel::recheck(int row)
{
    if (row < 0 || row >= m_attempts.size() || !m_ops.recheck)
        return;
    const TerminalAttempt &attempt = m_attempts.at(row);
    if (attempt.hasResult() || attempt.processId.isEmpty() || attempt.provider != kKaspi || m_busy.contains(attempt.id))
        return;
    // The attempt is passed by value, so the coroutine keeps its own copy even if a reload
    // replaces m_attempts meanwhile.
    runRecheck(attempt);
}

QCoro::Task<void> OpenAttemptsModel::runRecheck(TerminalAttempt attempt)
{
    QPointer<OpenAttemptsModel> self(this);
    const std::optional<TerminalRecord> terminal = terminalOf(attempt);
    if (!terminal) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("trNoTerminal"),
            { { QStringLiteral("name"), attempt.terminalName } });
        co_return;
    }
    m_busy.insert(attempt.id);
    busyChanged();
    // A local copy of the function lives in the coroutine frame, so it survives if the model is
    // destroyed during the wait.
    const auto recheckOp = m_ops.recheck;
    std::optional<TerminalResult> result;
    std::optional<TerminalError> error;
    try {
        result = co_await recheckOp(*terminal, attempt.processId, m_ops.devavName);
    } catch (const TerminalError &thrown) {
        error = thrown;
    } catch (...) {
        // An unexpected exception says nothing about the money, so it counts as an unknown outcome
        // and the attempt stays open.
        error = TerminalError::unknown(attempt.processId);
    }
    // The model was destroyed during the wait. The journal has not been touched, so the attempt is
    // still open there.
    if (!self)
        co_return;
    m_busy.remove(attempt.id);
    if (result) {
        // A refund record names the terminal that was asked but keeps the method of the original
        // payment, when one is saved, and carries no card mask.
        if (attempt.kind == QLatin1String("refund")) {
            const TerminalResult payment = TerminalResult::fromJson(attempt.payment);
            result->provider = terminal->provider;
            result->terminalName = terminal->name;
            if (!payment.method.isEmpty())
                result->method = payment.method;
            result->cardMask.clear();
        }
        recordAndSettle(attempt, *result);
        co_return;
    }
    if (error->kind == TerminalError::Kind::Unknown) {
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("termUnknown"), {});
        // The entry stays, so no reload follows and the cleared busy state must be announced here.
        busyChanged();
        co_return;
    }
    // A definitive refusal: nothing moved.
    Q_EMIT toast(QStringLiteral("info"), QString(),
        { { QStringLiteral("text"), terminalErrorText(*error, terminalLang(m_ops)) } });
    settle(attempt.id);
}

void OpenAttemptsModel::record(int row)
{
    if (row < 0 || row >= m_attempts.size() || !m_attempts.at(row).hasResult())
        return;
    // A copy, because settling reloads the list and would leave a reference into m_attempts
    // dangling.
    const TerminalAttempt attempt = m_attempts.at(row);
    recordAndSettle(attempt, TerminalResult::fromJson(attempt.result));
}

void OpenAttemptsModel::notDone(int row)
{
    if (row < 0 || row >= m_attempts.size() || m_busy.contains(m_attempts.at(row).id))
        return;
    // A known result means the money moved: it is recorded, never dropped.
    if (m_attempts.at(row).hasResult())
        return;
    settle(m_attempts.at(row).id);
}

void OpenAttemptsModel::confirm(int row, const QString &pin)
{
    if (row < 0 || row >= m_attempts.size() || m_busy.contains(m_attempts.at(row).id))
        return;
    const TerminalAttempt attempt = m_attempts.at(row);
    // Only a purchase goes through the PIN check; without a verifyAdmin operation its confirmation
    // does nothing.
    if (attempt.kind != QLatin1String("purchase")) {
        recordAndSettle(attempt, manualResult(attempt));
        return;
    }
    if (m_ops.verifyAdmin)
        runConfirm(attempt, pin);
}

QCoro::Task<void> OpenAttemptsModel::runConfirm(TerminalAttempt attempt, QString pin)
{
    QPointer<OpenAttemptsModel> self(this);
    // While the PIN is checked, this keeps recheck, notDone and a second confirm away from the
    // same attempt.
    m_busy.insert(attempt.id);
    const auto verify = m_ops.verifyAdmin;
    const std::variant<QJsonObject, QString> answer = co_await verify(std::move(pin));
    if (!self)
        co_return;
    m_busy.remove(attempt.id);
    // A text answer is a refusal, an object is the administrator. Listeners read an empty
    // pinChecked as approval, so a refusal without text is sent as "…".
    if (const QString *refusal = std::get_if<QString>(&answer)) {
        Q_EMIT pinChecked(refusal->isEmpty() ? QStringLiteral("…") : *refusal);
        co_return;
    }
    const QJsonObject admin = std::get<QJsonObject>(answer);
    TerminalResult result = manualResult(attempt);
    // Going through QVariant accepts an id stored as a number or as text: 7 and "7" both give "7".
    result.approvedById = admin.value(QLatin1String("id")).toVariant().toString();
    result.approvedByName = admin.value(QLatin1String("name")).toString();
    Q_EMIT pinChecked(QString());
    // A slot connected to pinChecked may have destroyed the model, so it is checked once more
    // before recording.
    if (self)
        recordAndSettle(attempt, result);
}

} // namespace kassa
