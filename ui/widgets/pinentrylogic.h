#pragma once

// PIN entry on the login screen and the administrator panel: digits only, at most six, sent at
// once on the sixth, never with fewer than four or while a check runs.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kassa {

class PinEntryLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString digits READ digits NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Off while nothing to log into is chosen: submissions are ignored.
    Q_PROPERTY(bool ready MEMBER m_ready NOTIFY changed)

public:
    explicit PinEntryLogic(QObject *parent = nullptr);

    [[nodiscard]] QString digits() const { return m_digits; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // A new keypad value.
    Q_INVOKABLE void change(const QString &value);
    Q_INVOKABLE void submit();
    // The check answered: an empty message means it passed.
    Q_INVOKABLE void finish(const QString &message);
    Q_INVOKABLE void reset();

    // "Айгүл Серікқызы" gives "АС".
    Q_INVOKABLE [[nodiscard]] static QString initials(const QString &name);

Q_SIGNALS:
    void changed();
    void submitted(const QString &pin);
    void refused();

private:
    QString m_digits;
    QString m_error;
    bool m_busy = false;
    bool m_ready = true;
};

} // namespace kassa
