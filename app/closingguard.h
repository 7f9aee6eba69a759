#pragma once

// Leaving the program: refused while a terminal operation waits for the terminal (the customer's
// payment would be left without a till), asked first while held sales or an unpaid cart wait, and
// the open cart kept as a held sale on the way out.

#include <QObject>
#include <QVariantMap>
#include <functional>

namespace kassa {

class ClosingGuard : public QObject {
    Q_OBJECT
    // How many customers wait (held sales and an unpaid cart) while the close warning is up; 0 else.
    Q_PROPERTY(int warning READ warning NOTIFY changed)

public:
    struct Hooks {
        std::function<bool()> operationRunning;
        std::function<bool()> cartHasLines;
        // Keeps the open cart as a held sale; false (the sale screen said why) when it could not.
        std::function<bool()> holdOpenCart;
        // The held sales in the store (0 without one).
        std::function<int()> heldCount;
    };

    explicit ClosingGuard(Hooks hooks, QObject *parent = nullptr);

    [[nodiscard]] int warning() const { return m_warning; }

    // Asked by the host before the window closes; false when held sales or an unpaid cart must be
    // confirmed first (the warning goes up) or a terminal operation is running.
    [[nodiscard]] bool allowClose();
    Q_INVOKABLE [[nodiscard]] int countHeld() { return m_hooks.heldCount(); }
    // "Close anyway": the open cart is held and the program quits.
    Q_INVOKABLE void quit();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void minimise() { Q_EMIT minimiseRequested(); }

Q_SIGNALS:
    void changed();
    void toast(const QString &kind, const QString &key, const QVariantMap &params = {});
    void quitRequested();
    void minimiseRequested();

private:
    // A terminal operation is waiting for the terminal: says so and answers true.
    bool operationRefuses();
    void setWarning(int warning);

    Hooks m_hooks;
    bool m_confirmed = false;
    int m_warning = 0;
};

} // namespace kassa
