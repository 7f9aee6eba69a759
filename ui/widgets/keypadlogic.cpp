#include "ui/widgets/keypadlogic.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

namespace kassa {

namespace {

constexpr qint64 kBurstGapMs = 35;
constexpr int kMaxDigits = 12;
constexpr int kMaxDecimals = 3;

QString keypadKeyFor(int qtKey, const QString &text)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return QString(QChar(u'0' + (qtKey - Qt::Key_0)));
    if (qtKey == Qt::Key_Comma || qtKey == Qt::Key_Period || text == QLatin1String(",") || text == QLatin1String("."))
        return QStringLiteral(",");
    if (qtKey == Qt::Key_Backspace)
        return QStringLiteral("back");
    if (qtKey == Qt::Key_Delete)
        return QStringLiteral("reset");
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        return QStringLiteral("ok");
    return {};
}

// A key typed into an editable text field belongs to that field, not to the keypad.
bool focusIsEditableText()
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus || !focus->inherits("QQuickItem"))
        return false;
    const bool textItem = focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit");
    return textItem && !focus->property("readOnly").toBool();
}

// Keypads on screen, the newest last: it is the one that takes the keys.
QList<QPointer<KeypadLogic>> &activeKeypads()
{
    static QList<QPointer<KeypadLogic>> list;
    return list;
}

class KeyRouter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWindowType())
            return false;
        auto &keypads = activeKeypads();
        keypads.removeAll(nullptr);
        if (keypads.isEmpty() || focusIsEditableText())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return keypads.last()->handleKey(key->key(), key->text(), key->timestamp()) != KeypadLogic::Outcome::NotOurs;
    }
};

void ensureRouter()
{
    static KeyRouter *router = nullptr;
    if (!router && qApp) {
        router = new KeyRouter;
        router->setParent(qApp);
        qApp->installEventFilter(router);
    }
}

} // namespace

KeypadLogic::KeypadLogic(QObject *parent)
    : QObject(parent)
{
}

KeypadLogic::~KeypadLogic()
{
    activeKeypads().removeAll(this);
}

QString KeypadLogic::edit(const QString &value, const QString &key, bool allowDecimal, bool keepZeros)
{
    if (key == QLatin1String("reset"))
        return {};
    if (key == QLatin1String("back"))
        return value.left(value.size() - 1);
    const qsizetype dot = value.indexOf(QLatin1Char('.'));
    if (key == QLatin1String(",")) {
        if (!allowDecimal || dot >= 0)
            return value;
        return (value.isEmpty() ? QStringLiteral("0") : value) + QLatin1Char('.');
    }
    const bool isDigitKey = key == QLatin1String("00") || (key.size() == 1 && key.at(0).isDigit());
    if (!isDigitKey)
        return value;
    if (dot >= 0 && value.size() - dot - 1 >= kMaxDecimals)
        return value;
    if (value.size() - (dot >= 0 ? 1 : 0) >= kMaxDigits)
        return value;
    if (value == QLatin1String("0") && !keepZeros)
        return key;
    return value + key;
}

QString KeypadLogic::press(const QString &key) const
{
    return edit(m_value, key, m_allowDecimal, m_keepZeros);
}

KeypadLogic::Outcome KeypadLogic::handleKey(int qtKey, const QString &text, qint64 timeMs)
{
    const QString key = keypadKeyFor(qtKey, text);
    if (key.isEmpty())
        return Outcome::NotOurs;

    if (m_scannerGuard) {
        const bool burst = m_lastKeyMs >= 0 && timeMs - m_lastKeyMs < kBurstGapMs;
        m_lastKeyMs = timeMs;
        if (burst) {
            if (!m_inBurst) {
                // The key that began the burst was applied before we knew: take it back.
                m_inBurst = true;
                if (m_value != m_valueBeforeLastKey)
                    Q_EMIT changeRequested(m_valueBeforeLastKey);
            }
            return Outcome::Swallowed;
        }
        m_inBurst = false;
        m_valueBeforeLastKey = m_value;
    }

    if (key == QLatin1String("ok")) {
        Q_EMIT okRequested();
        return Outcome::Ok;
    }
    const QString next = press(key);
    if (next != m_value)
        Q_EMIT changeRequested(next);
    return Outcome::Changed;
}

void KeypadLogic::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    auto &keypads = activeKeypads();
    keypads.removeAll(this);
    if (active) {
        ensureRouter();
        keypads.append(this);
    }
    Q_EMIT activeChanged();
}

} // namespace kassa
