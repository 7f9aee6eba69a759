#pragma once

// The toast list shared by every screen: at most three, newest last, each leaving by its own timer
// (6 s with an action, 4 s for an error, 2.5 s otherwise) or when its action runs.

#include <QAbstractListModel>
#include <QJSValue>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <vector>

namespace kassa {

class Clock;
class ClockTimer;

class ToastModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(Toasts)
    QML_SINGLETON

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, KindRole, ActionLabelRole };

    // Without a clock the system clock is used.
    explicit ToastModel(QObject *parent = nullptr);
    explicit ToastModel(Clock &clock, QObject *parent = nullptr);
    ~ToastModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // kind: "info", "ok" or "error". Returns the toast's id.
    double show(const QString &text, const QString &kind = QStringLiteral("info"), const QString &actionLabel = {},
        std::function<void()> action = {});
    Q_INVOKABLE double show(
        const QString &text, const QString &kind, const QString &actionLabel, const QJSValue &action);
    Q_INVOKABLE void runAction(double id);
    Q_INVOKABLE void remove(double id);

    [[nodiscard]] static qint64 lifetimeMs(const QString &kind, bool hasAction);

private:
    struct Toast {
        double id;
        QString text;
        QString kind;
        QString actionLabel;
        std::function<void()> action;
        std::unique_ptr<ClockTimer> timer;
    };
    [[nodiscard]] int rowOf(double id) const;

    std::unique_ptr<Clock> m_ownClock;
    Clock &m_clock;
    std::vector<Toast> m_toasts;
    double m_lastId = 0;
};

} // namespace kassa
