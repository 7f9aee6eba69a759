#pragma once

// The receipts history: one day of receipts, or every unsent one, with a search over the shown list,
// the day total, the calendar marks of the 30-day window and the selected receipt's detail. The list
// comes from the store's receipt index, so a day of a busy shop opens without parsing a month of
// receipts; only the selected receipt is read whole. Loaded on opening and after each send; it does
// not follow the store while open.

#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "core/store/localstore.h"

#include <QAbstractListModel>
#include <QDate>
#include <QImage>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <variant>

namespace kassa {

class Clock;

class ReceiptHistoryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY listChanged)
    Q_PROPERTY(QString today READ today NOTIFY listChanged)
    Q_PROPERTY(QString earliestDay READ earliestDay NOTIFY listChanged)
    Q_PROPERTY(bool unsentOnly READ unsentOnly WRITE setUnsentOnly NOTIFY listChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY listChanged)
    Q_PROPERTY(int unsentCount READ unsentCount NOTIFY listChanged)
    Q_PROPERTY(int dayCount READ dayCount NOTIFY listChanged)
    Q_PROPERTY(double dayTotal READ dayTotal NOTIFY listChanged)
    Q_PROPERTY(QString dayTotalText READ dayTotalText NOTIFY listChanged)
    Q_PROPERTY(QStringList markedDays READ markedDays NOTIFY listChanged)
    Q_PROPERTY(QStringList flaggedDays READ flaggedDays NOTIFY listChanged)
    Q_PROPERTY(QString selectedUuid READ selectedUuid WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY selectionChanged)
    Q_PROPERTY(bool canRefund READ canRefund CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The selected receipt (or one of its refunds) as it prints, when asked for.
    Q_PROPERTY(bool paperShown READ paperShown NOTIFY paperChanged)
    Q_PROPERTY(QImage paper READ paper NOTIFY paperChanged)
    Q_PROPERTY(QSize paperSize READ paperSize NOTIFY paperChanged)

public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        ReceiptNoRole,
        StatusRole,
        TotalRole,
        TotalTextRole,
        TimeTextRole, // date and time · cashier
        CustomerRole,
        HasRefundRole,
    };

    ReceiptHistoryModel(std::shared_ptr<LocalStore> store, const Clock &clock, bool unsentFirst, bool canRefund,
        QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString day() const { return dayKey(m_day); }
    void setDay(const QString &day); // also switches the unsent filter off
    [[nodiscard]] QString today() const;
    [[nodiscard]] QString earliestDay() const;
    [[nodiscard]] bool unsentOnly() const { return m_unsentOnly; }
    void setUnsentOnly(bool on);
    [[nodiscard]] QString search() const { return m_search; }
    void setSearch(const QString &text);
    [[nodiscard]] int unsentCount() const { return static_cast<int>(m_unsent.size()); }
    [[nodiscard]] int dayCount() const { return static_cast<int>(m_dayList.size()); }
    [[nodiscard]] double dayTotal() const;
    [[nodiscard]] QString dayTotalText() const;
    [[nodiscard]] QStringList markedDays() const { return m_marked; }
    [[nodiscard]] QStringList flaggedDays() const { return m_flagged; }
    [[nodiscard]] QString selectedUuid() const { return m_selected ? m_selected->uuid : QString(); }
    void select(const QString &uuid);
    [[nodiscard]] QVariantMap detail() const { return m_detail; }
    [[nodiscard]] bool canRefund() const { return m_canRefund; }
    [[nodiscard]] bool sending() const { return m_sending; }
    void setSending(bool sending);
    [[nodiscard]] const QList<ReceiptSummary> &shown() const { return m_shown; }
    // The selected receipt whole, for reprinting and refunding.
    [[nodiscard]] std::optional<Receipt> selectedReceipt() const { return m_selected; }
    // Draws a stored record (a sale receipt, or a refund when `refund`) the way the printer gets it.
    using PaperSource = std::function<QImage(const std::variant<Receipt, Refund> &record)>;
    void setPaperSource(PaperSource source) { m_paperSource = std::move(source); }
    [[nodiscard]] bool paperShown() const { return m_paperShown; }
    [[nodiscard]] QImage paper() const { return m_paper; }
    [[nodiscard]] QSize paperSize() const { return m_paper.size(); }
    // refund: the index in the selected receipt's refunds, -1 for the receipt itself. While shown,
    // selecting another receipt shows that one's paper.
    Q_INVOKABLE void showPaper(int refund = -1);
    Q_INVOKABLE void hidePaper();

    // Reads the unsent list, the marks, the refunds and the base list again; a store that cannot be
    // read shows an empty history and says why through storeFailed.
    Q_INVOKABLE void load();
    Q_INVOKABLE void previousDay();
    Q_INVOKABLE void nextDay();
    // The refund button: asks for the refund dialog, or, without the right, reports refundNoRight.
    Q_INVOKABLE void pressRefund();

Q_SIGNALS:
    void listChanged();
    void selectionChanged();
    void sendingChanged();
    void paperChanged();
    void refundRequested(const kassa::Receipt &receipt);
    void toast(const QString &kind, const QString &key, const QVariantMap &params = {});
    void storeFailed(const QString &message);

private:
    [[nodiscard]] static QString dayKey(const QDate &day);
    [[nodiscard]] QDate todayDate() const;
    void loadBase();
    void applySearch();
    void selectFirst();
    void buildDetail();

    std::shared_ptr<LocalStore> m_store;
    const Clock &m_clock;
    bool m_canRefund = false;
    bool m_unsentOnly = false;
    bool m_sending = false;
    QDate m_day;
    QString m_search;
    QList<ReceiptSummary> m_unsent;
    QList<ReceiptSummary> m_dayList;
    QList<ReceiptSummary> m_shown;
    QList<Refund> m_refunds;
    QSet<QString> m_refunded; // receipt uuids with any refund record
    QStringList m_marked;
    QStringList m_flagged;
    std::optional<Receipt> m_selected;
    QVariantMap m_detail;
    PaperSource m_paperSource;
    bool m_paperShown = false;
    QImage m_paper;
};

} // namespace kassa
