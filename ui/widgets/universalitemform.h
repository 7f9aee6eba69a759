#pragma once

// The universal item dialog's state: the three fields, which of them the keypad edits, and the error
// line; the checks themselves are the catalog's.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kassa {

class UniversalItemForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString price READ price NOTIFY changed)
    Q_PROPERTY(QString qty READ qty NOTIFY changed)
    // "name", "price" or "qty".
    Q_PROPERTY(QString active READ active NOTIFY changed)
    // A dictionary key, empty when there is no error.
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit UniversalItemForm(QObject *parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] QString price() const { return m_price; }
    [[nodiscard]] QString qty() const { return m_qty; }
    [[nodiscard]] QString active() const { return m_active; }
    [[nodiscard]] QString error() const { return m_error; }

    // Afresh: the default name, no price, quantity 1, the name field active.
    Q_INVOKABLE void open(const QString &defaultName);
    // Makes a field active; touching the quantity clears it.
    Q_INVOKABLE void activate(const QString &field);
    // The keypad proposes a new text for the active number field; any key clears the error.
    Q_INVOKABLE void keypadChange(const QString &text);
    // Emits accepted with the checked values, or sets the error.
    Q_INVOKABLE bool submit();

Q_SIGNALS:
    void changed();
    void accepted(const QString &name, double price, double qty);

private:
    QString m_name;
    QString m_price;
    QString m_qty;
    QString m_active = QStringLiteral("name");
    QString m_error;
};

} // namespace kassa
