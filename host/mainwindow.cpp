#include "host/mainwindow.h"

#include "core/settings/config.h"

#include <QIcon>

namespace kassa {

MainWindow::MainWindow(QWindow *parent)
    : QQuickView(parent)
{
    setTitle(productName());
    resize(1280, 800);
    setMinimumSize(QSize(1024, 640));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setIcon(QIcon(QStringLiteral(":/qt/qml/Kassa/Ui/images/logo.png")));
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close && m_guard && !m_guard()) {
        event->ignore();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace kassa
