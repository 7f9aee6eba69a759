/*
 * Lists the stored bank terminals for a Qt view, tests their connections and edits one of them at
 * a time in a form. Saving and deleting both go through loadStored, store and setRows, so a failed
 * save leaves the rows as they were. Tests and linking are coroutines that run on after the call
 * that starts them; each carries the generation number current at its start, and its result is
 * dropped once that number has moved on. m_generation covers the list and m_formGeneration the
 * form; close advances both and fires the cancel signal the tests share.
 */
#include "terminals/terminalsettingsmodel.h"

#include "core/i18n/translator.h"
#include "core/log/log.h"
#include "core/money/uuid.h"
#include "core/store/localstore.h"
#include "core/time/timestamps.h"

#include <QPointer>
#include <exception>

namespace kassa {

namespace {

// The port as typed: the bank's default when empty, 0, not a number or out of range.
int portFrom(const QString &text, const QString &provider)
{
    // toInt clears number for empty text and for a value too big for an int, so these end like a
    // port out of range: " 8080 " gives 8080, while "", "0" and "70000" give the provider's
    // default.
    bool number = false;
    const int port = text.trimmed().toInt(&number);
    return number && port > 0 && port <= 65535 ? port : defaultPort(provider);
}

QString withoutSpaces(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

} // namespace

TerminalSettingsModel::TerminalSettingsModel(TerminalOps ops, QObject *parent)
    : QAbstractListModel(parent)
    , m_ops(std::move(ops))
{
    // Status texts are translated when read, so after a language change the views must read them
    // again. An empty list is skipped because its last row would be index(-1), which is not valid.
    if (m_ops.language) {
        connect(m_ops.language, &Language::langChanged, this, [this] {
            if (!m_rows.isEmpty())
                Q_EMIT dataChanged(index(0), index(count() - 1), { StatusTextRole });
            Q_EMIT formChanged();
        });
    }
}

TerminalSettingsModel::~TerminalSettingsModel()
{
    // Runs while the members still exist: an operation that resumes at this moment still finds the
    // object through its QPointer and is turned away by its outdated number instead.
    close();
}

int TerminalSettingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TerminalSettingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.terminal.id;
    case NameRole:
        return row.terminal.name;
    case ProviderRole:
        return row.terminal.provider;
    case BankLabelRole:
        return bankLabel(row.terminal.provider);
    case AddressRole:
        return row.terminal.host + QLatin1Char(':') + QString::number(row.terminal.port);
    case StatusRole:
        return statusName(row.status);
    case StatusTextRole:
        return statusText(row.status);
    default:
        return {};
    }
}

QHash<int, QByteArray> TerminalSettingsModel::roleNames() const
{
    return { { IdRole, "terminalId" }, { NameRole, "name" }, { ProviderRole, "provider" },
        { BankLabelRole, "bankLabel" }, { AddressRole, "address" }, { StatusRole, "status" },
        { StatusTextRole, "statusText" } };
}

QList<TerminalRecord> TerminalSettingsModel::terminals() const
{
    QList<TerminalRecord> list;
    for (const Row &row : m_rows)
        list.append(row.terminal);
    return list;
}

QString TerminalSettingsModel::statusName(const Status &status) const
{
    switch (status.state) {
    case Status::State::None:
        return {};
    case Status::State::Checking:
        return QStringLiteral("checking");
    case Status::State::Online:
        return QStringLiteral("online");
    case Status::State::Offline:
        break;
    }
    return QStringLiteral("offline");
}

QString TerminalSettingsModel::statusText(const Status &status) const
{
    switch (status.state) {
    case Status::State::None:
        return {};
    case Status::State::Checking:
        return Translator::t(lang(), QStringLiteral("termChecking"));
    case Status::State::Online: {
        QString text = Translator::t(lang(), QStringLiteral("termOnline"));
        if (!status.bankId.isEmpty())
            text += QStringLiteral(" · ID ") + status.bankId;
        return text;
    }
    case Status::State::Offline:
        break;
    }
    // A TerminalError is translated on each read and so follows the language; errorText is shown
    // as it was caught.
    return status.error ? terminalErrorText(*status.error, lang()) : status.errorText;
}

// Gives -1 for an id that no row has. That is how a new record is told from an edited one, and how
// a result for a removed terminal is dropped.
int TerminalSettingsModel::rowOf(const QString &id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).terminal.id == id)
            return row;
    }
    return -1;
}

// Without a load operation, or when it throws a StoreError, the rows now shown stand in for the
// stored list, so the caller still gets a list to work on.
QList<TerminalRecord> TerminalSettingsModel::loadStored()
{
    if (!m_ops.load)
        return terminals();
    try {
        return m_ops.load();
    } catch (const StoreError &error) {
        errorToast(error.message);
        return terminals();
    }
}

// On false the callers leave the rows and the form as they are. A StoreError has been told by a
// toast by then; a lacking save operation gives false without one.
bool TerminalSettingsModel::store(const QList<TerminalRecord> &list)
{
    if (!m_ops.save)
        return false;
    try {
        m_ops.save(list);
        return true;
    } catch (const StoreError &error) {
        errorToast(error.message);
        return false;
    }
}

void TerminalSettingsModel::setRows(const QList<TerminalRecord> &list)
{
    // Built while m_rows still holds the old rows, because rowOf looks the earlier status up
    // there. A terminal that stays in the list keeps its status, a new one starts with None.
    QList<Row> rows;
    for (const TerminalRecord &terminal : list) {
        const int before = rowOf(terminal.id);
        rows.append({ terminal, before >= 0 ? m_rows.at(before).status : Status {} });
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    Q_EMIT changed();
}

void TerminalSettingsModel::errorToast(const QString &text)
{
    Q_EMIT toast(QStringLiteral("error"), QString(), { { QStringLiteral("text"), text } });
}

void TerminalSettingsModel::open()
{
    // Ends what an earlier open left running. The new cancel signal must exist before the tests
    // start, since each takes m_cancel as it begins.
    close();
    m_cancel = makeCancel();
    const int generation = ++m_generation;
    setRows(loadStored());
    // The tasks are not awaited, so a terminal that is slow to answer does not hold up the tests
    // of the others.
    for (const Row &row : std::as_const(m_rows))
        runTest(row.terminal, false, generation);
}

void TerminalSettingsModel::close()
{
    // The numbers move before the signal fires, so a test that ends at once because of it already
    // finds its number outdated. Linking is given no cancel signal: for it, the advanced form
    // number alone makes the result ignored.
    ++m_generation;
    ++m_formGeneration;
    if (m_cancel)
        m_cancel->fire();
    m_cancel.reset();
    m_linking = false;
}

void TerminalSettingsModel::test(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // After close no signal is left, so a new one is made. The generation is not advanced here:
    // tests of other rows keep running and their results still count.
    if (!m_cancel)
        m_cancel = makeCancel();
    runTest(m_rows.at(row).terminal, false, m_generation);
}

void TerminalSettingsModel::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QString id = m_rows.at(row).terminal.id;
    // The stored list is read again and searched by id, as its order need not match the rows.
    // Tests still running for other terminals keep their number and land in the new rows.
    QList<TerminalRecord> list = loadStored();
    list.removeIf([&id](const TerminalRecord &terminal) { return terminal.id == id; });
    if (store(list))
        setRows(list);
}

void TerminalSettingsModel::add()
{
    TerminalRecord record;
    // The id exists before the record is saved. No row has it yet, so the form's title is that of
    // an addition and saveForm appends the record.
    record.id = newUuid();
    record.provider = kHalyk;
    record.port = defaultPort(kHalyk);
    openForm(record);
}

void TerminalSettingsModel::edit(int row)
{
    if (row >= 0 && row < m_rows.size())
        openForm(m_rows.at(row).terminal);
}

void TerminalSettingsModel::openForm(const TerminalRecord &record)
{
    // A test or linking begun in the form that was open before must not write into this one, even
    // when both edit the same terminal.
    ++m_formGeneration;
    m_form = record;
    m_formPort = QString::number(record.port);
    m_formStatus = {};
    // An outdated linking returns without clearing this flag, so it is cleared here.
    m_linking = false;
    Q_EMIT formChanged();
}

void TerminalSettingsModel::cancelForm()
{
    ++m_formGeneration;
    m_form.reset();
    m_linking = false;
    Q_EMIT formChanged();
}

QString TerminalSettingsModel::formTitleKey() const
{
    return m_form && rowOf(m_form->id) >= 0 ? QStringLiteral("termEdit") : QStringLiteral("termAdd");
}

// Anything but the two known providers is ignored. An empty or unusable port text counts as the
// old bank's default, so it is replaced by the new bank's number too.
void TerminalSettingsModel::setFormProvider(const QString &provider)
{
    if (!m_form || provider == m_form->provider || (provider != kHalyk && provider != kKaspi))
        return;
    // A port the installer typed is kept; only the old bank's default follows the bank.
    if (portFrom(m_formPort, m_form->provider) == defaultPort(m_form->provider))
        m_formPort = QString::number(defaultPort(provider));
    // Set only after the port is settled, since the comparison above needs the old provider.
    m_form->provider = provider;
    Q_EMIT formChanged();
}

void TerminalSettingsModel::setFormName(const QString &name)
{
    if (!m_form || name == m_form->name)
        return;
    m_form->name = name;
    Q_EMIT formChanged();
}

void TerminalSettingsModel::setFormHost(const QString &host)
{
    if (!m_form)
        return;
    m_form->host = withoutSpaces(host);
    // Always told, so a field that still shows the typed space is set back.
    Q_EMIT formChanged();
}

void TerminalSettingsModel::setFormPort(const QString &port)
{
    if (!m_form || port == m_formPort)
        return;
    m_formPort = port;
    Q_EMIT formChanged();
}

QString TerminalSettingsModel::formBankHintKey() const
{
    return m_form && m_form->provider == kKaspi ? QStringLiteral("termKaspiHint") : QStringLiteral("termHalykHint");
}

void TerminalSettingsModel::setFormSecure(bool secure)
{
    if (!m_form || secure == m_form->secure)
        return;
    m_form->secure = secure;
    Q_EMIT formChanged();
}

QString TerminalSettingsModel::formLinkKey() const
{
    if (m_linking)
        return QStringLiteral("termKaspiWaitAllow");
    return m_form && !m_form->token.isEmpty() ? QStringLiteral("termKaspiRelink") : QStringLiteral("termKaspiLink");
}

QString TerminalSettingsModel::formTokenTill() const
{
    if (!m_form || m_form->token.isEmpty() || m_form->tokenExp.isEmpty())
        return {};
    return Translator::t(
        lang(), QStringLiteral("termKaspiTokenTill"), { { QStringLiteral("at"), formatDateTime(m_form->tokenExp) } });
}

QString TerminalSettingsModel::formStatus() const
{
    return statusName(m_formStatus);
}

QString TerminalSettingsModel::formStatusText() const
{
    return statusText(m_formStatus);
}

std::optional<TerminalRecord> TerminalSettingsModel::formRecord() const
{
    if (!m_form)
        return std::nullopt;
    // The changes go to a copy, so the form's fields keep their text as typed: an empty name
    // becomes the bank's label only in the result.
    TerminalRecord record = *m_form;
    record.name = record.name.trimmed();
    if (record.name.isEmpty())
        record.name = bankLabel(record.provider);
    record.host = record.host.trimmed();
    record.port = portFrom(m_formPort, record.provider);
    return record;
}

void TerminalSettingsModel::saveForm()
{
    const std::optional<TerminalRecord> record = formRecord();
    // While linking runs, its tokens have yet to reach the form, so saving is refused until it
    // ends.
    if (!record || m_linking)
        return;
    if (record->host.isEmpty()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("termNeedIp"), {});
        return;
    }
    // The record replaces the stored one with its id or goes to the end; the other terminals are
    // written back as they were loaded.
    QList<TerminalRecord> list = loadStored();
    bool replaced = false;
    for (TerminalRecord &terminal : list) {
        if (terminal.id == record->id) {
            terminal = *record;
            replaced = true;
        }
    }
    if (!replaced)
        list.append(*record);
    if (!store(list))
        return;
    // The rows must hold the record before its test starts, because the test finds its row by id.
    // record is a copy and so survives cancelForm, which empties m_form.
    setRows(list);
    cancelForm();
    Q_EMIT toast(QStringLiteral("ok"), QStringLiteral("saved"), {});
    if (!m_cancel)
        m_cancel = makeCancel();
    runTest(*record, false, m_generation);
}

void TerminalSettingsModel::testForm()
{
    const std::optional<TerminalRecord> record = formRecord();
    if (!record)
        return;
    if (record->host.isEmpty()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("termNeedIp"), {});
        return;
    }
    if (!m_cancel)
        m_cancel = makeCancel();
    // Tied to the form's number: cancelling the form or opening another drops the result, though
    // the test itself runs on, as only close fires the signal.
    runTest(*record, true, m_formGeneration);
}

void TerminalSettingsModel::link()
{
    std::optional<TerminalRecord> record = formRecord();
    if (!record || m_linking || !m_ops.registerTill)
        return;
    if (record->host.isEmpty()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("termNeedIp"), {});
        return;
    }
    // Linking keeps what the installer typed so far; only the tokens and secure come back.
    record->name = m_form->name;
    runLink(*record, m_formGeneration);
}

// Shows Checking first and the outcome later, in the form or in the list row. Both go through
// place, which writes only if the generation is unchanged and the record is still there.
QCoro::Task<void> TerminalSettingsModel::runTest(TerminalRecord terminal, bool inForm, int generation)
{
    if (!m_ops.test)
        co_return;
    QPointer<TerminalSettingsModel> self(this);
    // Copied into the coroutine before it waits, as the model and its members may be gone when it
    // resumes. The id is copied because terminal is moved into the operation.
    const auto testOp = m_ops.test;
    const CancelPtr cancel = m_cancel ? m_cancel : makeCancel();
    const QString id = terminal.id;
    auto place = [&](const Status &status) {
        if (inForm) {
            if (generation != m_formGeneration || !m_form || m_form->id != id)
                return;
            m_formStatus = status;
            if (!status.bankId.isEmpty())
                m_form->bankId = status.bankId;
            Q_EMIT formChanged();
            return;
        }
        if (generation != m_generation)
            return;
        // Looked up at each call, since a delete during the wait may have moved the row.
        const int row = rowOf(id);
        if (row < 0)
            return;
        m_rows[row].status = status;
        // Only the record in memory takes the bank's id here; nothing is saved by a test.
        if (!status.bankId.isEmpty())
            m_rows[row].terminal.bankId = status.bankId;
        Q_EMIT dataChanged(index(row), index(row), { StatusRole, StatusTextRole });
    };
    Status checking;
    checking.state = Status::State::Checking;
    place(checking);

    Status status;
    try {
        const std::optional<QString> bankId = co_await testOp(std::move(terminal), cancel);
        status.state = Status::State::Online;
        // A terminal may be online without giving an id; the status text then leaves that part
        // out.
        status.bankId = bankId.value_or(QString());
    } catch (const TerminalError &error) {
        status.state = Status::State::Offline;
        status.error = error;
    } catch (const StoreError &error) {
        status.state = Status::State::Offline;
        status.errorText = error.message;
    } catch (const std::exception &error) {
        status.state = Status::State::Offline;
        status.errorText = QString::fromLocal8Bit(error.what());
    }
    // place uses members of the model, so after the wait it may run only while the model exists.
    if (self)
        place(status);
}

// Registers the till with the terminal and puts the returned record into the open form, where it
// stays unsaved until saveForm.
QCoro::Task<void> TerminalSettingsModel::runLink(TerminalRecord terminal, int formGeneration)
{
    QPointer<TerminalSettingsModel> self(this);
    const auto registerOp = m_ops.registerTill;
    const QString id = terminal.id;
    // Set before the wait, so that link and saveForm refuse to start from here on.
    m_linking = true;
    Q_EMIT formChanged();
    std::optional<TerminalRecord> linked;
    QString failure;
    std::optional<TerminalError> error;
    try {
        linked = co_await registerOp(std::move(terminal), m_ops.devavName);
    } catch (const TerminalError &thrown) {
        error = thrown;
    } catch (const std::exception &thrown) {
        failure = QString::fromLocal8Bit(thrown.what());
    }
    // self comes first because the other checks read members. With an outdated number m_linking is
    // left alone: it was cleared when the number moved and may by now belong to a newer linking.
    if (!self || formGeneration != self->m_formGeneration || !self->m_form)
        co_return;
    self->m_linking = false;
    if (linked) {
        // The form keeps its id, name and typed port text; the rest is what linking returned.
        const QString name = self->m_form->name;
        // m_formPort is left as it is, and formRecord takes the port from there, so the port in
        // the returned record does not reach a save.
        self->m_form = *linked;
        self->m_form->id = id;
        self->m_form->name = name;
        self->m_form->secure = true;
        Q_EMIT self->formChanged();
        Q_EMIT self->toast(QStringLiteral("ok"), QStringLiteral("termKaspiLinked"), {});
        co_return;
    }
    Q_EMIT self->formChanged();
    self->errorToast(error ? terminalErrorText(*error, self->lang()) : failure);
}

} // namespace kassa
