#include "ui/widgets/keyboardcontroller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTimer>

namespace kassa {

namespace {

const QStringList kDigits { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0" };
const QStringList kShiftedCyrillic { "!", "\"", "№", ";", "%", ":", "?", "*", "(", ")" };
const QStringList kShiftedLatin { "!", "@", "#", "$", "%", "^", "&", "*", "(", ")" };
const QStringList kKazakh { "ә", "і", "ң", "ғ", "ү", "ұ", "қ", "ө", "һ" };
const QStringList kCyrillicTop { "й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "х", "ъ" };
const QStringList kCyrillicHome { "ф", "ы", "в", "а", "п", "р", "о", "л", "д", "ж", "э" };
const QStringList kCyrillicBottom { "я", "ч", "с", "м", "и", "т", "ь", "б", "ю" };
const QStringList kLatinTop { "q", "w", "e", "r", "t", "y", "u", "i", "o", "p" };
const QStringList kLatinHome { "a", "s", "d", "f", "g", "h", "j", "k", "l" };
const QStringList kLatinBottom { "z", "x", "c", "v", "b", "n", "m" };
const QStringList kPunctuation { ",", ".", "-" };

QVariantMap key(const QString &id, const QString &label, const QString &kind, bool kazakh = false)
{
    return { { "id", id }, { "label", label }, { "kind", kind }, { "kazakh", kazakh } };
}

void sendKey(QQuickItem *item, int qtKey, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(item, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(item, &release);
}

bool underOptOut(QObject *object)
{
    for (auto *item = qobject_cast<QQuickItem *>(object); item; item = item->parentItem()) {
        if (item->property("noVirtualKeyboard").toBool())
            return true;
    }
    return false;
}

} // namespace

KeyboardController::KeyboardController(QObject *parent)
    : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusObjectChanged, this, &KeyboardController::focusChanged);
}

bool KeyboardController::isEligible(QObject *object)
{
    if (!object || !(object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit")))
        return false;
    auto *item = qobject_cast<QQuickItem *>(object);
    return item && item->isEnabled() && !object->property("readOnly").toBool();
}

QQuickItem *KeyboardController::target() const
{
    QObject *focus = QGuiApplication::focusObject();
    return isEligible(focus) ? qobject_cast<QQuickItem *>(focus) : nullptr;
}

void KeyboardController::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

void KeyboardController::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    if (!enabled) {
        m_toggled = false;
        setOpen(false);
    } else {
        QObject *focus = QGuiApplication::focusObject();
        if (isEligible(focus) && !underOptOut(focus))
            setOpen(true);
    }
}

void KeyboardController::setLayout(const QString &layout)
{
    if (layout == m_layout || (layout != "kk" && layout != "ru" && layout != "en"))
        return;
    m_layout = layout;
    Q_EMIT layoutChanged();
}

void KeyboardController::followLanguage(const QString &lang)
{
    m_languageLayout = lang == QLatin1String("ru") ? QStringLiteral("ru") : QStringLiteral("kk");
    setLayout(m_languageLayout);
}

void KeyboardController::followField(QObject *field)
{
    constexpr Qt::InputMethodHints latin = Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers
        | Qt::ImhDialableCharactersOnly | Qt::ImhLatinOnly | Qt::ImhUrlCharactersOnly | Qt::ImhEmailCharactersOnly;
    const auto hints = Qt::InputMethodHints(field->property("inputMethodHints").toInt());
    setLayout(hints & latin ? QStringLiteral("en") : m_languageLayout);
}

void KeyboardController::toggle()
{
    if (!m_enabled)
        return;
    setOpen(!m_open);
    m_toggled = m_open;
}

void KeyboardController::hide()
{
    m_toggled = false;
    setOpen(false);
}

void KeyboardController::focusChanged(QObject *focus)
{
    if (!m_enabled)
        return;
    if (isEligible(focus) && !underOptOut(focus)) {
        m_toggled = false;
        followField(focus);
        setOpen(true);
        return;
    }
    // The focus may only be passing through; look again once it has settled.
    QTimer::singleShot(0, this, &KeyboardController::settleFocus);
}

void KeyboardController::settleFocus()
{
    if (m_toggled || !m_open)
        return;
    QObject *focus = QGuiApplication::focusObject();
    if (!isEligible(focus) || underOptOut(focus))
        setOpen(false);
}

QVariantList KeyboardController::rows() const
{
    const bool latin = m_layout == QLatin1String("en");
    auto letters = [this](const QStringList &keys, bool kazakh = false) {
        QVariantList row;
        for (const QString &k : keys) {
            const QString shown = m_shift ? k.toUpper() : k;
            row.append(key(shown, shown, "char", kazakh));
        }
        return row;
    };
    QVariantList first;
    const QStringList &shifted = latin ? kShiftedLatin : kShiftedCyrillic;
    for (int i = 0; i < kDigits.size(); ++i) {
        const QString k = m_shift ? shifted[i] : kDigits[i];
        first.append(key(k, k, "char"));
    }
    first.append(key("back", {}, "back"));

    QVariantList rows { first };
    if (m_layout == QLatin1String("kk"))
        rows.append(QVariant(letters(kKazakh, true)));
    rows.append(QVariant(letters(latin ? kLatinTop : kCyrillicTop)));
    QVariantList home = letters(latin ? kLatinHome : kCyrillicHome);
    home.append(key("enter", {}, "enter"));
    rows.append(QVariant(home));
    QVariantList bottom { key("shift", {}, "shift") };
    bottom.append(letters(latin ? kLatinBottom : kCyrillicBottom));
    for (const QString &p : kPunctuation)
        bottom.append(key(p, p, "char"));
    rows.append(QVariant(bottom));
    rows.append(QVariant(QVariantList { key("layout:kk", "ҚАЗ", "layout"), key("layout:ru", "РУС", "layout"),
        key("layout:en", "ENG", "layout"), key("space", {}, "space"), key("clear", {}, "clear"),
        key("hide", {}, "hide") }));
    return rows;
}

void KeyboardController::press(const QString &id)
{
    if (id == QLatin1String("shift")) {
        m_shift = !m_shift;
        Q_EMIT layoutChanged();
        return;
    }
    if (id == QLatin1String("hide")) {
        hide();
        return;
    }
    if (id.startsWith(QLatin1String("layout:"))) {
        setLayout(id.mid(7));
        return;
    }
    QQuickItem *field = target();
    if (id == QLatin1String("back")) {
        if (field)
            sendKey(field, Qt::Key_Backspace);
        return;
    }
    if (id == QLatin1String("clear")) {
        if (field) {
            sendKey(field, Qt::Key_A, {}, Qt::ControlModifier);
            sendKey(field, Qt::Key_Backspace);
        }
        return;
    }
    if (id == QLatin1String("enter")) {
        if (field)
            sendKey(field, Qt::Key_Return, QStringLiteral("\r"));
        return;
    }
    const QString text = id == QLatin1String("space") ? QStringLiteral(" ") : id;
    if (field)
        sendKey(field, Qt::Key_unknown, text);
    if (m_shift) {
        m_shift = false;
        Q_EMIT layoutChanged();
    }
}

} // namespace kassa
