// How fast a key reaches the screen: from a physical key event over the numeric keypad, and from a
// press on the on-screen keyboard, to the updated value and to the next frame drawn by the software
// renderer (run with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software).
#include "bench/frames.h"
#include "ui/interface.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <benchmark/benchmark.h>

// Builds one QML window, sends it a key per iteration and reports a time taken by hand. keypadKey
// and keyboardKey set the focus, then hand measure a cause and a check; measure times the cause up
// to the check and, if asked, up to a swapped frame. The benchmarks share one lazily made scene,
// so each run sets the focus it needs.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

namespace {

// C++ finds the field and the keypad by objectName and reaches Keyboard through kb. The keypad
// keeps no result here: onChange writes win.value, which is bound back into it.
const char *kScene = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui
Window {
    id: win
    width: 1280; height: 800; visible: true
    property var kb: Keyboard
    property string value: ""
    Binding { target: Layers; property: "dialogs"; value: area }
    Item {
        id: area
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: osk.top }
        Text { x: 400; y: 40; text: win.value; font.pixelSize: 32 }
        TextInput { objectName: "field"; x: 400; y: 100; width: 400; height: 40; font.pixelSize: 24 }
        NumericKeypad { objectName: "keypad"; x: 20; y: 20; width: 316; height: 360; visible: false
                        value: win.value; hasOk: true; scannerGuard: false
                        onChange: t => win.value = t }
    }
    OnScreenKeyboard { id: osk; anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }
}
)";

struct Scene {
    QQmlEngine engine;
    QQuickWindow *window = nullptr;
    QObject *keyboard = nullptr;

    Scene()
    {
        kassa::initInterface();
        engine.addImportPath("qrc:/qt/qml");
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl("qrc:/bench/Keys.qml"));
        // create() gives null when the QML fails to compile, so a broken scene ends the program
        // with its errors.
        window = qobject_cast<QQuickWindow *>(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        keyboard = window->property("kb").value<QObject *>();
        // The first frame is drawn here, so its cost stays out of the first measurement.
        waitFrame();
    }
    QQuickItem *item(const char *name) { return window->findChild<QQuickItem *>(name); }
    void waitFrame() { kassa::bench::waitFrame(window); }
};

Scene &scene()
{
    // Built on the first call, when main has already made the QGuiApplication that windows need.
    static Scene s;
    return s;
}

// Times one change from its cause to the value and to the frame that shows it.
template <typename Cause, typename Done> void measure(benchmark::State &state, Cause cause, Done done, bool toFrame)
{
    Scene &s = scene();
    for (auto _ : state) {
        QEventLoop loop;
        bool framed = false;
        // Connected before the cause, so a frame swapped during it still counts: quit() does
        // nothing to a loop not yet running, and framed then skips exec().
        auto connection = QObject::connect(s.window, &QQuickWindow::frameSwapped, &loop, [&] {
            framed = true;
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        cause();
        // Checked before events are processed again, so the cause must change the value
        // synchronously.
        if (!done())
            state.SkipWithError("the key changed nothing");
        if (toFrame && !framed)
            loop.exec();
        // Manual time is in seconds: 2 500 000 ns is reported as 0.0025.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(connection);
        // The pending redraw is finished off the clock, or it would run into the next iteration.
        if (!toFrame)
            s.waitFrame();
    }
}

ulong g_timestamp = 1'000'000;

void keypadKey(benchmark::State &state, bool toFrame)
{
    Scene &s = scene();
    s.item("keypad")->setVisible(true);
    s.item("field")->setFocus(false);
    // With the focus off the text field, the digit is not typed there.
    s.window->contentItem()->forceActiveFocus();
    int n = 0;
    measure(
        state,
        [&] {
            // Without the reset an old "7" could pass the check, or a second press give "77".
            s.window->setProperty("value", "");
            QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
            press.setTimestamp(g_timestamp += 100);
            QGuiApplication::sendEvent(s.window, &press);
            ++n;
        },
        [&] { return s.window->property("value").toString() == QLatin1String("7"); }, toFrame);
    s.item("keypad")->setVisible(false);
}

void keyboardKey(benchmark::State &state, bool toFrame)
{
    Scene &s = scene();
    QQuickItem *field = s.item("field");
    field->forceActiveFocus();
    measure(
        state,
        [&] {
            field->setProperty("text", "");
            // On the same thread this is a direct call, finished before the check reads the field.
            QMetaObject::invokeMethod(s.keyboard, "press", Q_ARG(QString, QStringLiteral("а")));
        },
        [&] { return field->property("text").toString() == QStringLiteral("а"); }, toFrame);
}

void BM_KeypadKeyToValue(benchmark::State &state)
{
    keypadKey(state, false);
}
void BM_KeypadKeyToFrame(benchmark::State &state)
{
    keypadKey(state, true);
}
void BM_KeyboardKeyToValue(benchmark::State &state)
{
    keyboardKey(state, false);
}
void BM_KeyboardKeyToFrame(benchmark::State &state)
{
    keyboardKey(state, true);
}

BENCHMARK(BM_KeypadKeyToValue)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_KeypadKeyToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KeyboardKeyToValue)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_KeyboardKeyToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    // Set before any window exists, since Qt Quick chooses its backend once; a non-empty value
    // from outside wins.
    qputenv("QT_QUICK_BACKEND", qgetenv("QT_QUICK_BACKEND").isEmpty() ? "software" : qgetenv("QT_QUICK_BACKEND"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
