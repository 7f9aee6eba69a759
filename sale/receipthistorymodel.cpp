#include "sale/receipthistorymodel.h"

#include "core/log/log.h"
#include "core/money/money.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/refundrules.h"

#include <QDateTime>
#include <QJsonArray>

namespace kassa {

namespace {

QString isoOfLocalMidnight(const QDate &day)
{
    return isoFromMs(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
}

QVariantMap terminalOf(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject t = value.toObject();
    return { { QStringLiteral("name"), t.value(QLatin1String("terminalName")).toString() },
        { QStringLiteral("id"), t.value(QLatin1String("terminalId")).toString() },
        { QStringLiteral("qr"), t.value(QLatin1String("method")).toString() == QLatin1String("qr") },
        { QStringLiteral("cardMask"), t.value(QLatin1String("cardMask")).toString() },
        { QStringLiteral("rrn"), t.value(QLatin1String("txId")).toString() },
        { QStringLiteral("manual"), t.value(QLatin1String("manual")).toBool() },
        { QStringLiteral("approvedByName"), t.value(QLatin1String("approvedByName")).toString() } };
}

} // namespace

ReceiptHistoryModel::ReceiptHistoryModel(
    std::shared_ptr<LocalStore> store, const Clock &clock, bool unsentFirst, bool canRefund, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(std::move(store))
    , m_clock(clock)
    , m_canRefund(canRefund)
    , m_unsentOnly(unsentFirst)
    , m_day(todayDate())
{
}

QString ReceiptHistoryModel::dayKey(const QDate &day)
{
    return kassa::dayKey(day);
}

QDate ReceiptHistoryModel::todayDate() const
{
    return QDateTime::fromMSecsSinceEpoch(m_clock.nowMs()).date();
}

QString ReceiptHistoryModel::today() const
{
    return dayKey(todayDate());
}

QString ReceiptHistoryModel::earliestDay() const
{
    return dayKey(QDateTime::fromMSecsSinceEpoch(m_clock.nowMs() - kRetentionMs).date());
}

int ReceiptHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant ReceiptHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const ReceiptSummary &r = m_shown.at(index.row());
    switch (role) {
    case UuidRole:
        return r.uuid;
    case ReceiptNoRole:
        return r.receiptNo;
    case StatusRole:
        return r.status;
    case TotalRole:
        return r.total;
    case TotalTextRole:
        return formatMoney(r.total);
    case TimeTextRole:
        return formatDateTime(r.createdAt) + QStringLiteral(" · ") + r.cashierName;
    case CustomerRole:
        return r.customerName;
    case HasRefundRole:
        return m_refunded.contains(r.uuid);
    default:
        return {};
    }
}

QHash<int, QByteArray> ReceiptHistoryModel::roleNames() const
{
    return { { UuidRole, "uuid" }, { ReceiptNoRole, "receiptNo" }, { StatusRole, "status" }, { TotalRole, "total" },
        { TotalTextRole, "totalText" }, { TimeTextRole, "timeText" }, { CustomerRole, "customer" },
        { HasRefundRole, "hasRefund" } };
}

void ReceiptHistoryModel::load()
{
    try {
        m_refunds = refundsFromJson(m_store->loadRefunds());
        m_refunded.clear();
        for (const Refund &refund : m_refunds)
            m_refunded.insert(refund.receiptUuid);
        m_unsent = m_store->listUnsentReceiptSummaries();
        // 31 indexed look-ups: the window is short, and local days follow the till's time zone.
        m_marked.clear();
        const QDate first = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs() - kRetentionMs).date();
        for (QDate d = first; d <= todayDate(); d = d.addDays(1)) {
            if (m_store->hasReceiptsBetween(isoOfLocalMidnight(d), isoOfLocalMidnight(d.addDays(1))))
                m_marked.append(dayKey(d));
        }
        m_flagged.clear();
        for (const ReceiptSummary &r : std::as_const(m_unsent)) {
            const QString key = dayKey(localDate(r.createdAt));
            if (!m_flagged.contains(key))
                m_flagged.append(key);
        }
    } catch (const StoreError &error) {
        qCWarning(lcStore) << "receipts history:" << error.message;
        m_refunds.clear();
        m_unsent.clear();
        Q_EMIT storeFailed(error.message);
    }
    if (m_unsent.isEmpty())
        m_unsentOnly = false;
    loadBase();
}

void ReceiptHistoryModel::loadBase()
{
    try {
        m_dayList = m_store->listReceiptSummaries(isoOfLocalMidnight(m_day), isoOfLocalMidnight(m_day.addDays(1)));
    } catch (const StoreError &error) {
        m_dayList.clear();
        Q_EMIT storeFailed(error.message);
    }
    applySearch();
    selectFirst();
}

void ReceiptHistoryModel::applySearch()
{
    beginResetModel();
    const QList<ReceiptSummary> &base = m_unsentOnly ? m_unsent : m_dayList;
    const QString text = m_search.trimmed();
    if (text.isEmpty()) {
        m_shown = base;
    } else {
        m_shown.clear();
        for (const ReceiptSummary &r : base) {
            if (QString::number(r.receiptNo).contains(text) || r.customerName.contains(text, Qt::CaseInsensitive))
                m_shown.append(r);
        }
    }
    endResetModel();
    Q_EMIT listChanged();
}

void ReceiptHistoryModel::selectFirst()
{
    const QList<ReceiptSummary> &base = m_unsentOnly ? m_unsent : m_dayList;
    select(base.isEmpty() ? QString() : base.first().uuid);
}

void ReceiptHistoryModel::setDay(const QString &day)
{
    const QDate date = QDate::fromString(day, Qt::ISODate);
    if (!date.isValid())
        return;
    m_day = std::clamp(date, QDateTime::fromMSecsSinceEpoch(m_clock.nowMs() - kRetentionMs).date(), todayDate());
    m_unsentOnly = false;
    loadBase();
}

void ReceiptHistoryModel::previousDay()
{
    setDay(dayKey(m_day.addDays(-1)));
}

void ReceiptHistoryModel::nextDay()
{
    setDay(dayKey(m_day.addDays(1)));
}

void ReceiptHistoryModel::setUnsentOnly(bool on)
{
    if (on == m_unsentOnly || (on && m_unsent.isEmpty()))
        return;
    m_unsentOnly = on;
    applySearch();
    selectFirst();
}

void ReceiptHistoryModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    applySearch();
}

double ReceiptHistoryModel::dayTotal() const
{
    double sum = 0;
    for (const ReceiptSummary &r : m_dayList)
        sum = roundMoney(sum + r.total);
    return sum;
}

QString ReceiptHistoryModel::dayTotalText() const
{
    return formatMoney(dayTotal());
}

void ReceiptHistoryModel::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void ReceiptHistoryModel::select(const QString &uuid)
{
    m_selected.reset();
    if (!uuid.isEmpty()) {
        try {
            if (const auto json = m_store->getReceipt(uuid))
                m_selected = Receipt::fromJson(*json);
        } catch (const StoreError &error) {
            Q_EMIT storeFailed(error.message);
        }
    }
    buildDetail();
    Q_EMIT selectionChanged();
    if (m_paperShown)
        showPaper();
}

void ReceiptHistoryModel::buildDetail()
{
    m_detail.clear();
    if (!m_selected)
        return;
    const Receipt &r = *m_selected;
    QVariantList lines;
    int no = 0;
    for (const CartLine &line : r.lines) {
        lines.append(QVariantMap { { QStringLiteral("no"), ++no }, { QStringLiteral("name"), line.name },
            { QStringLiteral("qtyPrice"), formatQty(line.qty) + QStringLiteral(" × ") + formatMoney(line.price) },
            { QStringLiteral("amount"), formatMoney(lineSum(line.price, line.qty)) } });
    }
    QVariantList payments;
    for (const Payment &p : r.payments) {
        QVariantMap row { { QStringLiteral("method"), p.method }, { QStringLiteral("amount"), formatMoney(p.amount) },
            { QStringLiteral("terminal"), terminalOf(p.terminal) } };
        if (p.method == QLatin1String("cash") && p.tendered && *p.tendered > p.amount) {
            row.insert(QStringLiteral("tendered"), formatMoney(*p.tendered));
            row.insert(QStringLiteral("change"), formatMoney(r.change));
        }
        payments.append(row);
    }
    QVariantList refunds;
    const QList<Refund> own = refundsOf(m_refunds, r.uuid);
    for (const Refund &f : own) {
        refunds.append(QVariantMap { { QStringLiteral("refundNo"), f.refundNo },
            { QStringLiteral("time"), formatDateTime(f.createdAt) }, { QStringLiteral("method"), f.method },
            { QStringLiteral("terminal"), terminalOf(f.terminal) }, { QStringLiteral("status"), f.status },
            { QStringLiteral("error"), f.error }, { QStringLiteral("total"), formatMoney(f.total) } });
    }
    QString refundButton = QStringLiteral("hidden");
    if (r.status != QLatin1String("error") && !isFullyRefunded(r, own))
        refundButton = m_canRefund ? QStringLiteral("open") : QStringLiteral("locked");
    m_detail = { { QStringLiteral("uuid"), r.uuid }, { QStringLiteral("receiptNo"), r.receiptNo },
        { QStringLiteral("status"), r.status }, { QStringLiteral("time"), formatDateTime(r.createdAt) },
        { QStringLiteral("cashierName"), r.cashierName },
        { QStringLiteral("customerName"), r.customer ? r.customer->name : QString() },
        { QStringLiteral("serverError"), r.error }, { QStringLiteral("total"), formatMoney(r.total) },
        // As the receipt prints: the goods, then the card's discount, when there was one.
        { QStringLiteral("subtotal"),
            r.discount.value_or(0) != 0 ? formatMoney(roundMoney(r.total + *r.discount)) : QString() },
        { QStringLiteral("discount"),
            r.discount.value_or(0) != 0 ? QStringLiteral("−") + formatMoney(*r.discount) : QString() },
        { QStringLiteral("discountPercent"), r.card ? r.card->percent.value_or(0) : 0 },
        { QStringLiteral("lines"), lines }, { QStringLiteral("payments"), payments },
        { QStringLiteral("refunds"), refunds }, { QStringLiteral("refundButton"), refundButton } };
}

void ReceiptHistoryModel::showPaper(int refund)
{
    if (!m_selected || !m_paperSource) {
        hidePaper();
        return;
    }
    if (refund >= 0) {
        const QList<Refund> own = refundsOf(m_refunds, m_selected->uuid);
        if (refund >= own.size())
            return;
        m_paper = m_paperSource(own.at(refund));
    } else {
        m_paper = m_paperSource(*m_selected);
    }
    m_paperShown = true;
    Q_EMIT paperChanged();
}

void ReceiptHistoryModel::hidePaper()
{
    if (!m_paperShown)
        return;
    m_paperShown = false;
    m_paper = QImage();
    Q_EMIT paperChanged();
}

void ReceiptHistoryModel::pressRefund()
{
    if (!m_selected || m_detail.value(QStringLiteral("refundButton")).toString() == QLatin1String("hidden"))
        return;
    if (!m_canRefund) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("refundNoRight"));
        return;
    }
    Q_EMIT refundRequested(*m_selected);
}

} // namespace kassa
