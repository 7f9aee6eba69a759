#pragma once

// The one window of the till. A close request is first offered to a guard, which may refuse it.

#include <QQuickView>
#include <functional>

namespace kassa {

class MainWindow : public QQuickView {
    Q_OBJECT
public:
    explicit MainWindow(QWindow *parent = nullptr);

    // Returns false to keep the window open.
    void setCloseGuard(std::function<bool()> guard) { m_guard = std::move(guard); }

protected:
    bool event(QEvent *event) override;

private:
    std::function<bool()> m_guard;
};

} // namespace kassa
