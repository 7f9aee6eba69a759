#pragma once

// The number prompt's state: the shown text, the fresh state in which the first key replaces the
// initial number, the step buttons and the checks on OK.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace kassa {

class NumberPromptLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool fresh READ fresh NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit NumberPromptLogic(QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] bool fresh() const { return m_fresh; }
    [[nodiscard]] QString error() const { return m_error; }

    // Starts afresh on a number.
    Q_INVOKABLE void open(double initial);
    // The keypad proposes a new value for the shown text.
    Q_INVOKABLE void keypadChange(const QString &proposed);
    Q_INVOKABLE void step(double add);

    // The number to submit, or none with the error line set: enterNumberText when the text is not a
    // finite number, else what validate says.
    std::optional<double> accept(const QString &enterNumberText, const std::function<QString(double)> &validate);
    // For QML: the number, or undefined. validate is a function(number) returning an error text or nothing.
    Q_INVOKABLE QVariant submit(const QString &enterNumberText, const QJSValue &validate);

    [[nodiscard]] static QString numberText(double value);

Q_SIGNALS:
    void changed();

private:
    QString m_text;
    bool m_fresh = true;
    QString m_error;
};

} // namespace kassa
