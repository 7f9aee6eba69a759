#include "ui/widgets/pinentrylogic.h"

#include "catalog/screenline.h"

namespace kassa {

namespace {
constexpr int kMinDigits = 4;
constexpr int kMaxDigits = 6;
} // namespace

PinEntryLogic::PinEntryLogic(QObject *parent)
    : QObject(parent)
{
}

void PinEntryLogic::change(const QString &value)
{
    QString digits;
    for (const QChar c : value)
        if (c.isDigit() && digits.size() < kMaxDigits)
            digits += c;
    m_digits = digits;
    m_error.clear();
    Q_EMIT changed();
    if (m_digits.size() == kMaxDigits)
        submit();
}

void PinEntryLogic::submit()
{
    if (m_digits.size() < kMinDigits || m_busy || !m_ready)
        return;
    m_busy = true;
    Q_EMIT changed();
    Q_EMIT submitted(m_digits);
}

void PinEntryLogic::finish(const QString &message)
{
    m_busy = false;
    if (!message.isEmpty()) {
        m_error = message;
        m_digits.clear();
        Q_EMIT refused();
    }
    Q_EMIT changed();
}

void PinEntryLogic::reset()
{
    m_digits.clear();
    m_error.clear();
    Q_EMIT changed();
}

QString PinEntryLogic::initials(const QString &name)
{
    return initialsOf(name);
}

} // namespace kassa
