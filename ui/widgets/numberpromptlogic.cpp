#include "ui/widgets/numberpromptlogic.h"

#include "core/money/money.h"

#include <charconv>
#include <cmath>

namespace kassa {

namespace {
std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

NumberPromptLogic::NumberPromptLogic(QObject *parent)
    : QObject(parent)
{
}

QString NumberPromptLogic::numberText(double value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

void NumberPromptLogic::open(double initial)
{
    m_text = numberText(initial);
    m_fresh = true;
    m_error.clear();
    Q_EMIT changed();
}

void NumberPromptLogic::keypadChange(const QString &proposed)
{
    QString next = proposed;
    if (m_fresh && proposed.size() > m_text.size() && proposed.startsWith(m_text)) {
        // The first key replaces the number instead of extending it.
        next = proposed.mid(m_text.size());
        if (next.startsWith(QLatin1Char('.')))
            next.prepend(QLatin1Char('0'));
    }
    m_text = next;
    m_fresh = false;
    m_error.clear();
    Q_EMIT changed();
}

void NumberPromptLogic::step(double add)
{
    const double base = m_fresh ? 0.0 : finiteNumber(m_text).value_or(0.0);
    m_text = numberText(roundQty(base + add));
    m_fresh = false;
    m_error.clear();
    Q_EMIT changed();
}

std::optional<double> NumberPromptLogic::accept(
    const QString &enterNumberText, const std::function<QString(double)> &validate)
{
    const auto number = m_text.isEmpty() ? std::nullopt : finiteNumber(m_text);
    if (!number) {
        m_error = enterNumberText;
        Q_EMIT changed();
        return std::nullopt;
    }
    if (validate) {
        const QString problem = validate(*number);
        if (!problem.isEmpty()) {
            m_error = problem;
            Q_EMIT changed();
            return std::nullopt;
        }
    }
    return number;
}

QVariant NumberPromptLogic::submit(const QString &enterNumberText, const QJSValue &validate)
{
    std::function<QString(double)> check;
    if (validate.isCallable()) {
        check = [validate](double number) {
            const QJSValue answer = QJSValue(validate).call({ QJSValue(number) });
            return answer.isString() ? answer.toString() : QString();
        };
    }
    const auto number = accept(enterNumberText, check);
    return number ? QVariant(*number) : QVariant();
}

} // namespace kassa
