// The plain reference for the start-up benchmark: the same stack (Qt Quick, software backend,
// offscreen) showing one window with a title, a text field and a button, and reporting its first
// frame the way the till does. What a start can cost before the till's own work.

#include <QGuiApplication>
#include <QQuickView>
#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/reference/Login.qml")));
    view.resize(1280, 800);
    QObject::connect(&view, &QQuickWindow::frameSwapped, [] {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame login %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        _exit(0);
    });
    view.show();
    return app.exec();
}
