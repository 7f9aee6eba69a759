#pragma once

// The on-screen keyboard: whether it is open, its layout (kk, ru, en) and one-shot shift, which text
// fields open it when they take the focus, and what each key does to the focused field. Keys reach
// the field as ordinary key events, so the screen sees them exactly as typed input.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace kassa {

class KeyboardController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Keyboard)
    QML_SINGLETON
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(bool shift READ shift NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY layoutChanged)

public:
    explicit KeyboardController(QObject *parent = nullptr);

    [[nodiscard]] bool open() const { return m_open; }
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] QString layout() const { return m_layout; }
    void setLayout(const QString &layout);
    [[nodiscard]] bool shift() const { return m_shift; }

    // The keys to draw, row by row: each a map of id, label, kind ("char", "back", "shift", "enter",
    // "space", "clear", "hide", "layout") and, for letters, kazakh.
    [[nodiscard]] QVariantList rows() const;

    // The language decides the layout: ru for Russian, kk otherwise. A field that asks for digits, an
    // address or Latin letters (its input method hints) gets the Latin layout while it has the focus.
    Q_INVOKABLE void followLanguage(const QString &lang);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void hide();
    // One press of a key by its id: "back", "shift", "enter", "space", "clear", "hide", "layout:kk",
    // or the character itself.
    Q_INVOKABLE void press(const QString &id);

    // A field opens the keyboard when it is an editable, enabled text field and neither it nor an
    // ancestor sets `noVirtualKeyboard: true`.
    [[nodiscard]] static bool isEligible(QObject *object);

Q_SIGNALS:
    void openChanged();
    void enabledChanged();
    void layoutChanged();

private:
    void setOpen(bool open);
    void focusChanged(QObject *focus);
    void settleFocus();
    void followField(QObject *field);
    [[nodiscard]] QQuickItem *target() const;

    bool m_open = false;
    bool m_enabled = true;
    bool m_toggled = false;
    bool m_shift = false;
    QString m_layout = QStringLiteral("kk");
    QString m_languageLayout = QStringLiteral("kk");
};

} // namespace kassa
