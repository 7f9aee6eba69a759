#pragma once

// The numeric keypad's rules: how a key edits the number being typed, which physical keys it takes
// while on screen, and the scanner guard that undoes a barcode scanner's burst of keys. The value
// itself is held by the caller; this object proposes changes.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kassa {

class KeypadLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value MEMBER m_value NOTIFY valueChanged)
    Q_PROPERTY(bool allowDecimal MEMBER m_allowDecimal NOTIFY optionsChanged)
    Q_PROPERTY(bool keepZeros MEMBER m_keepZeros NOTIFY optionsChanged)
    Q_PROPERTY(bool scannerGuard MEMBER m_scannerGuard NOTIFY optionsChanged)
    // While active the keypad takes the physical digit, decimal, Backspace, Delete and Enter keys.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // What one physical key did.
    enum class Outcome { NotOurs, Swallowed, Changed, Ok };
    Q_ENUM(Outcome)

    explicit KeypadLogic(QObject *parent = nullptr);
    ~KeypadLogic() override;

    // One press of an on-screen key ("0".."9", "00", ",", "back", "reset") on value; a refused key
    // gives value unchanged.
    [[nodiscard]] static QString edit(const QString &value, const QString &key, bool allowDecimal, bool keepZeros);
    Q_INVOKABLE [[nodiscard]] QString press(const QString &key) const;

    // A physical key at timeMs (milliseconds, any monotonic origin). Emits changeRequested or
    // okRequested as the outcome says.
    Outcome handleKey(int qtKey, const QString &text, qint64 timeMs);

    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void valueChanged();
    void optionsChanged();
    void activeChanged();
    void changeRequested(const QString &value);
    void okRequested();

private:
    QString m_value;
    bool m_allowDecimal = true;
    bool m_keepZeros = false;
    bool m_scannerGuard = true;
    bool m_active = false;
    qint64 m_lastKeyMs = -1;
    QString m_valueBeforeLastKey;
    bool m_inBurst = false;
};

} // namespace kassa
