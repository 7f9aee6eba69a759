#include "ui/widgets/toastmodel.h"

#include "core/time/clock.h"

#include <algorithm>

namespace kassa {

namespace {
constexpr int kMaxToasts = 3;
}

ToastModel::ToastModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_ownClock(std::make_unique<SystemClock>())
    , m_clock(*m_ownClock)
{
}

ToastModel::ToastModel(Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
{
}

ToastModel::~ToastModel() = default;

int ToastModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_toasts.size());
}

QVariant ToastModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Toast &toast = m_toasts[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return toast.id;
    case TextRole:
    case Qt::DisplayRole:
        return toast.text;
    case KindRole:
        return toast.kind;
    case ActionLabelRole:
        return toast.actionLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastModel::roleNames() const
{
    return { { IdRole, "toastId" }, { TextRole, "text" }, { KindRole, "kind" }, { ActionLabelRole, "actionLabel" } };
}

qint64 ToastModel::lifetimeMs(const QString &kind, bool hasAction)
{
    if (hasAction)
        return 6000;
    return kind == QLatin1String("error") ? 4000 : 2500;
}

double ToastModel::show(
    const QString &text, const QString &kind, const QString &actionLabel, std::function<void()> action)
{
    while (static_cast<int>(m_toasts.size()) >= kMaxToasts) {
        beginRemoveRows({}, 0, 0);
        m_toasts.erase(m_toasts.begin());
        endRemoveRows();
    }
    // The time of showing, moved on past the last id when toasts come within one millisecond. (A random
    // fraction would not do: at today's time a double keeps only 12 bits of it, so two toasts of one
    // millisecond shared an id once in about 4 000.)
    const double id = std::max(static_cast<double>(m_clock.nowMs()), m_lastId + 1);
    m_lastId = id;
    const bool hasAction = !actionLabel.isEmpty() && action;
    Toast toast { id, text, kind.isEmpty() ? QStringLiteral("info") : kind, hasAction ? actionLabel : QString(),
        hasAction ? std::move(action) : std::function<void()>(), nullptr };
    toast.timer = m_clock.start(lifetimeMs(toast.kind, hasAction), false, [this, id] { remove(id); });
    const int row = static_cast<int>(m_toasts.size());
    beginInsertRows({}, row, row);
    m_toasts.push_back(std::move(toast));
    endInsertRows();
    return id;
}

double ToastModel::show(const QString &text, const QString &kind, const QString &actionLabel, const QJSValue &action)
{
    std::function<void()> run;
    if (action.isCallable())
        run = [action] { QJSValue(action).call(); };
    return show(text, kind, actionLabel, std::move(run));
}

int ToastModel::rowOf(double id) const
{
    for (std::size_t i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

void ToastModel::runAction(double id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    auto action = m_toasts[static_cast<std::size_t>(row)].action;
    remove(id);
    if (action)
        action();
}

void ToastModel::remove(double id)
{
    const int row = rowOf(id);
    if (row < 0)
        return; // already gone by its action or by a newer toast
    beginRemoveRows({}, row, row);
    m_toasts.erase(m_toasts.begin() + row);
    endRemoveRows();
}

} // namespace kassa
