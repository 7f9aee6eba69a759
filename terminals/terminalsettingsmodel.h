#pragma once

// The terminals tab of the administrator screen: the stored terminals with their connection status
// (all tested when the tab opens), delete, and the add/edit form with the Kaspi linking. Tokens stay
// in C++: the screen only learns whether a record has one and until when.

#include "terminals/terminal.h"
#include "terminals/terminalhooks.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kassa {

class TerminalSettingsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    // The form (add or edit) is open.
    Q_PROPERTY(bool formOpen READ formOpen NOTIFY formChanged)
    // The heading: "termEdit" when the form's record is in the list, else "termAdd".
    Q_PROPERTY(QString formTitleKey READ formTitleKey NOTIFY formChanged)
    // "halyk" or "kaspi".
    Q_PROPERTY(QString formProvider READ formProvider WRITE setFormProvider NOTIFY formChanged)
    Q_PROPERTY(QString formName READ formName WRITE setFormName NOTIFY formChanged)
    // The name field's hint text: the bank's label.
    Q_PROPERTY(QString formNameHint READ formNameHint NOTIFY formChanged)
    // Spaces are removed as typed.
    Q_PROPERTY(QString formHost READ formHost WRITE setFormHost NOTIFY formChanged)
    // As typed; empty, 0 or not a number means the bank's default port.
    Q_PROPERTY(QString formPort READ formPort WRITE setFormPort NOTIFY formChanged)
    // "termHalykHint" or "termKaspiHint".
    Q_PROPERTY(QString formBankHintKey READ formBankHintKey NOTIFY formChanged)
    // Kaspi: integration protection (HTTPS with a token).
    Q_PROPERTY(bool formSecure READ formSecure WRITE setFormSecure NOTIFY formChanged)
    // The link button: "termKaspiLink", "termKaspiRelink" or, while linking runs, "termKaspiWaitAllow".
    Q_PROPERTY(QString formLinkKey READ formLinkKey NOTIFY formChanged)
    Q_PROPERTY(bool linking READ linking NOTIFY formChanged)
    // "Подключено до {at}" when the record has a token and its expiry; empty otherwise.
    Q_PROPERTY(QString formTokenTill READ formTokenTill NOTIFY formChanged)
    // The form's own connection test: "", "checking", "online" or "offline", and its text.
    Q_PROPERTY(QString formStatus READ formStatus NOTIFY formChanged)
    Q_PROPERTY(QString formStatusText READ formStatusText NOTIFY formChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ProviderRole,
        BankLabelRole, // "Halyk" (green tag) or "Kaspi" (red tag)
        AddressRole, // host:port
        StatusRole, // "", "checking", "online", "offline"
        StatusTextRole, // "Проверяем…", "Доступен · ID 123", or the failure's text
    };

    explicit TerminalSettingsModel(TerminalOps ops, QObject *parent = nullptr);
    ~TerminalSettingsModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] QList<TerminalRecord> terminals() const;
    [[nodiscard]] bool formOpen() const { return m_form.has_value(); }
    [[nodiscard]] QString formTitleKey() const;
    [[nodiscard]] QString formProvider() const { return m_form ? m_form->provider : QString(); }
    void setFormProvider(const QString &provider);
    [[nodiscard]] QString formName() const { return m_form ? m_form->name : QString(); }
    void setFormName(const QString &name);
    [[nodiscard]] QString formNameHint() const { return m_form ? bankLabel(m_form->provider) : QString(); }
    [[nodiscard]] QString formHost() const { return m_form ? m_form->host : QString(); }
    void setFormHost(const QString &host);
    [[nodiscard]] QString formPort() const { return m_formPort; }
    void setFormPort(const QString &port);
    [[nodiscard]] QString formBankHintKey() const;
    [[nodiscard]] bool formSecure() const { return m_form && m_form->secure; }
    void setFormSecure(bool secure);
    [[nodiscard]] QString formLinkKey() const;
    [[nodiscard]] bool linking() const { return m_linking; }
    [[nodiscard]] QString formTokenTill() const;
    [[nodiscard]] QString formStatus() const;
    [[nodiscard]] QString formStatusText() const;
    // The form's record as it would be saved or tested now (host trimmed, port resolved).
    [[nodiscard]] std::optional<TerminalRecord> formRecord() const;

    // The tab opened: loads the list and tests every terminal.
    Q_INVOKABLE void open();
    // The tab closed: tests and linking still running are cancelled or ignored.
    Q_INVOKABLE void close();
    Q_INVOKABLE void test(int row);
    // Removes the terminal and saves the list at once.
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void cancelForm();
    // Saves the form (error toast "termNeedIp" and the form stays without a host).
    Q_INVOKABLE void saveForm();
    Q_INVOKABLE void testForm();
    // Kaspi: links the till; the form's record takes the returned tokens (saved with the form).
    Q_INVOKABLE void link();

Q_SIGNALS:
    void changed();
    void formChanged();
    // kind "ok" or "error"; key: a dictionary key with its parameters. An empty key carries a text
    // that is no dictionary entry (a terminal's own refusal, a store failure) in params.text.
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    struct Status {
        enum class State { None, Checking, Online, Offline } state = State::None;
        QString bankId;
        QString errorText; // translated when it was not a TerminalError
        std::optional<TerminalError> error;
    };
    struct Row {
        TerminalRecord terminal;
        Status status;
    };
    QCoro::Task<void> runTest(TerminalRecord terminal, bool inForm, int generation);
    QCoro::Task<void> runLink(TerminalRecord terminal, int formGeneration);
    [[nodiscard]] QString statusName(const Status &status) const;
    [[nodiscard]] QString statusText(const Status &status) const;
    [[nodiscard]] int rowOf(const QString &id) const;
    [[nodiscard]] QList<TerminalRecord> loadStored();
    bool store(const QList<TerminalRecord> &terminals);
    void setRows(const QList<TerminalRecord> &terminals);
    void openForm(const TerminalRecord &record);
    void errorToast(const QString &text);
    [[nodiscard]] QString lang() const { return terminalLang(m_ops); }

    TerminalOps m_ops;
    QList<Row> m_rows;
    std::optional<TerminalRecord> m_form;
    QString m_formPort;
    Status m_formStatus;
    bool m_linking = false;
    int m_generation = 0;
    int m_formGeneration = 0;
    CancelPtr m_cancel;
};

} // namespace kassa
