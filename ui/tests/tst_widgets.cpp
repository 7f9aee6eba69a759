// The widgets in the real QML, offscreen: focus and key routing of the on-screen keyboard and the
// keypad, the dialog's ways to close, the number prompt and the toast stack.
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using kassa::findItem;

namespace {

const char *kHarness = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui

Window {
    id: win
    width: 1100; height: 800; visible: true
    property var kb: Keyboard
    property var toasts: Toasts
    property string keypadValue: ""
    property int oks: 0
    property int edits: 0
    property int clicksBehind: 0
    property int submitted: -1

    Binding { target: Layers; property: "dialogs"; value: area }

    Item {
        id: area
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: osk.top }
        MouseArea { anchors.fill: parent; onClicked: win.clicksBehind++ }
        Column {
            spacing: 8
            TextInput { objectName: "field"; width: 200; height: 30; maximumLength: 4; onTextEdited: win.edits++ }
            Item {
                property bool noVirtualKeyboard: true
                width: 200; height: 30
                TextInput { objectName: "scanField"; anchors.fill: parent }
            }
            FocusScope { objectName: "other"; width: 10; height: 10 }
            TextInput { objectName: "readOnlyField"; width: 200; height: 30; readOnly: true }
            TextInput { objectName: "portField"; width: 200; height: 30; inputMethodHints: Qt.ImhDigitsOnly }
            TextInput { objectName: "hostField"; width: 200; height: 30; inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoAutoUppercase }
            TextInput { objectName: "loginField"; width: 200; height: 30; inputMethodHints: Qt.ImhLatinOnly }
            NumericKeypad {
                objectName: "keypad"; width: 300; height: 300
                visible: false
                value: win.keypadValue; hasOk: true
                onChange: text => win.keypadValue = text
                onOk: win.oks++
            }
        }
        ToastView { anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; anchors.bottomMargin: 112 }
    }
    OnScreenKeyboard { id: osk; objectName: "osk"; anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }

    ModalDialog { objectName: "dialog"; title: "Диалог"; Text { text: "body" } }
    ModalDialog { objectName: "keepDialog"; title: "Keep"; keepKeyboard: true }
    ModalDialog { objectName: "lockedDialog"; title: "Locked"; closable: false }
    NumberPrompt {
        objectName: "prompt"; title: "Количество"; initial: 2.5
        rightStep: ({ label: "+", sub: "коробка 12 шт", add: 12 })
        validate: n => n > 0 ? "" : "Количество больше нуля"
        onSubmitted: n => win.submitted = n
    }
}
)";

void sendKey(QWindow *window, int key, const QString &text, ulong timestamp)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    press.setTimestamp(timestamp);
    QGuiApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    release.setTimestamp(timestamp);
    QGuiApplication::sendEvent(window, &release);
}

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QObject *m_keyboard = nullptr;

    QQuickItem *item(const char *name) { return m_window->findChild<QQuickItem *>(name); }
    QObject *dialog(const char *name) { return m_window->findChild<QObject *>(name); }
    bool keyboardOpen() { return m_keyboard->property("open").toBool(); }
    void pressVkb(const QString &id) { QMetaObject::invokeMethod(m_keyboard, "press", Q_ARG(QString, id)); }
    void settle() { QTest::qWait(1); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(kassa::initInterface());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath("qrc:/qt/qml");
        QQmlComponent component(m_engine);
        component.setData(kHarness, QUrl("qrc:/tests/Harness.qml"));
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_keyboard = root->property("kb").value<QObject *>();
        QVERIFY(m_keyboard);
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }

    void init()
    {
        QMetaObject::invokeMethod(m_keyboard, "hide");
        item("other")->forceActiveFocus();
        settle();
    }

    void keyboardOpensForEligibleFieldsOnly()
    {
        item("field")->forceActiveFocus();
        QVERIFY(keyboardOpen());
        item("scanField")->forceActiveFocus(); // opted out
        settle();
        QVERIFY(!keyboardOpen());
        item("readOnlyField")->forceActiveFocus();
        settle();
        QVERIFY(!keyboardOpen());
    }

    void toggledKeyboardStaysWhileFocusMoves()
    {
        item("scanField")->forceActiveFocus();
        settle();
        QVERIFY(!keyboardOpen());
        QMetaObject::invokeMethod(m_keyboard, "toggle");
        QVERIFY(keyboardOpen());
        item("other")->forceActiveFocus();
        settle();
        item("scanField")->forceActiveFocus();
        settle();
        QVERIFY(keyboardOpen());
    }

    void typingFollowsTheFieldsRules()
    {
        auto *field = item("field");
        field->setProperty("text", "123");
        field->forceActiveFocus();
        field->setProperty("cursorPosition", 3);
        const int editsBefore = m_window->property("edits").toInt();
        pressVkb("4");
        pressVkb("5"); // the field is full
        QCOMPARE(field->property("text").toString(), QString("1234"));
        QVERIFY(m_window->property("edits").toInt() > editsBefore); // seen as typed input

        pressVkb("clear");
        QCOMPARE(field->property("text").toString(), QString());
        pressVkb("shift");
        pressVkb(m_keyboard->property("shift").toBool() ? "Я" : "я");
        pressVkb("я");
        QCOMPARE(field->property("text").toString(), QString("Яя"));
        QVERIFY(!m_keyboard->property("shift").toBool());
        pressVkb("back");
        QCOMPARE(field->property("text").toString(), QString("Я"));
        field->setProperty("cursorPosition", 0);
        pressVkb("back"); // nothing before the caret
        QCOMPARE(field->property("text").toString(), QString("Я"));
    }

    void pressingAKeyKeepsTheFocusInTheField()
    {
        auto *field = item("field");
        field->setProperty("text", "");
        field->forceActiveFocus();
        QVERIFY(keyboardOpen());
        QTRY_VERIFY(item("osk")->height() > 100);
        QTest::qWait(250); // let the slide finish
        auto *key = findItem(m_window->contentItem(), "vkb_ә");
        QVERIFY(key);
        const QPoint centre = key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        QCOMPARE(field->property("text").toString(), QString("ә"));
        QVERIFY(field->hasActiveFocus());
        QVERIFY(keyboardOpen());
    }

    void layoutFollowsTheLanguage()
    {
        QMetaObject::invokeMethod(m_keyboard, "followLanguage", Q_ARG(QString, "ru"));
        QCOMPARE(m_keyboard->property("layout").toString(), QString("ru"));
        const QVariantList ruRows = m_keyboard->property("rows").toList();
        QMetaObject::invokeMethod(m_keyboard, "followLanguage", Q_ARG(QString, "kk"));
        const QVariantList kkRows = m_keyboard->property("rows").toList();
        QCOMPARE(kkRows.size(), ruRows.size() + 1); // the Kazakh letter row
        pressVkb("layout:en");
        QCOMPARE(
            m_keyboard->property("rows").toList().at(1).toList().first().toMap().value("id").toString(), QString("q"));
        pressVkb("layout:kk");
    }

    void fieldsAskingForDigitsOrLatinGetTheLatinLayout()
    {
        QMetaObject::invokeMethod(m_keyboard, "followLanguage", Q_ARG(QString, "ru"));
        for (const char *name : { "portField", "hostField", "loginField" }) {
            item(name)->forceActiveFocus();
            QVERIFY(keyboardOpen());
            QVERIFY2(m_keyboard->property("layout").toString() == "en", name);
            item("field")->forceActiveFocus(); // a plain field: the language's layout again
            QCOMPARE(m_keyboard->property("layout").toString(), QString("ru"));
        }
        QMetaObject::invokeMethod(m_keyboard, "followLanguage", Q_ARG(QString, "kk"));
    }

    void keypadTakesPhysicalKeysUnlessAFieldIsTyping()
    {
        auto *keypad = item("keypad");
        keypad->setVisible(true);
        m_window->setProperty("keypadValue", "");
        ulong t = 100'000;
        sendKey(m_window, Qt::Key_1, "1", t += 200);
        sendKey(m_window, Qt::Key_Comma, ",", t += 200);
        sendKey(m_window, Qt::Key_5, "5", t += 200);
        QCOMPARE(m_window->property("keypadValue").toString(), QString("1.5"));
        sendKey(m_window, Qt::Key_Return, "\r", t += 200);
        QCOMPARE(m_window->property("oks").toInt(), 1);

        // A scanner burst over the keypad changes nothing and does not confirm.
        for (const QChar digit : QString("4870200001234"))
            sendKey(m_window, Qt::Key_0 + digit.digitValue(), digit, t += 10);
        sendKey(m_window, Qt::Key_Return, "\r", t += 10);
        QCOMPARE(m_window->property("keypadValue").toString(), QString("1.5"));
        QCOMPARE(m_window->property("oks").toInt(), 1);

        // Typing into a text field is the field's business.
        auto *field = item("field");
        field->setProperty("text", "");
        field->forceActiveFocus();
        sendKey(m_window, Qt::Key_7, "7", t += 500);
        QCOMPARE(field->property("text").toString(), QString("7"));
        QCOMPARE(m_window->property("keypadValue").toString(), QString("1.5"));
        keypad->setVisible(false);
    }

    void dialogClosesByEscapeAndOverlayOnly()
    {
        QObject *d = dialog("dialog");
        item("field")->forceActiveFocus();
        QVERIFY(keyboardOpen());
        QMetaObject::invokeMethod(d, "open");
        QVERIFY(!keyboardOpen()); // opening hides the keyboard
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!d->property("opened").toBool());

        QMetaObject::invokeMethod(d, "open");
        QTest::qWait(250);
        auto *box = m_window->findChild<QQuickItem *>("dialogBox");
        QList<QQuickItem *> boxes = m_window->findChildren<QQuickItem *>("dialogBox");
        for (QQuickItem *b : boxes)
            if (b->isVisible() && b->opacity() > 0.5)
                box = b;
        const QPoint inside = box->mapToScene(QPointF(20, box->height() - 20)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, inside);
        QVERIFY(d->property("opened").toBool());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!d->property("opened").toBool());
    }

    // A dialog fading out takes no press: the tap meant for the screen under it gets there.
    void closingDialogLetsPressesThrough()
    {
        auto *d = m_window->findChild<QQuickItem *>("dialog");
        QMetaObject::invokeMethod(d, "open");
        QQuickItem *box = kassa::findItem(d, "dialogBox");
        QTRY_COMPARE(box->opacity(), 1.0);
        QTRY_COMPARE(box->scale(), 1.0);
        const QPoint inside = box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint();
        const int behind = m_window->property("clicksBehind").toInt();
        QMetaObject::invokeMethod(d, "close");
        QVERIFY(box->isVisible()); // still fading out
        QTest::mouseClick(m_window, Qt::LeftButton, {}, inside);
        QCOMPARE(m_window->property("clicksBehind").toInt(), behind + 1);
        QTRY_VERIFY(!d->isVisible());
    }

    void lockedDialogAndKeptKeyboard()
    {
        QObject *locked = dialog("lockedDialog");
        QMetaObject::invokeMethod(locked, "open");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(locked->property("opened").toBool());
        QMetaObject::invokeMethod(locked, "close");

        item("field")->forceActiveFocus();
        QMetaObject::invokeMethod(dialog("keepDialog"), "open");
        QVERIFY(keyboardOpen());
        QMetaObject::invokeMethod(dialog("keepDialog"), "close");
    }

    void promptReplacesThenSteps()
    {
        QObject *prompt = dialog("prompt");
        QMetaObject::invokeMethod(prompt, "open");
        auto texts = m_window->findChildren<QQuickItem *>("promptText");
        QQuickItem *shown = texts.first();
        QCOMPARE(shown->property("text").toString(), QString("2,5"));
        ulong t = 900'000;
        sendKey(m_window, Qt::Key_7, "7", t += 200);
        QCOMPARE(shown->property("text").toString(), QString("7"));
        sendKey(m_window, Qt::Key_Delete, {}, t += 200);
        sendKey(m_window, Qt::Key_Return, "\r", t += 200);
        auto *error = m_window->findChildren<QQuickItem *>("promptError").first();
        QCOMPARE(error->property("text").toString(), QString("enterNumber")); // no language here: the key shows
        sendKey(m_window, Qt::Key_0, "0", t += 200);
        sendKey(m_window, Qt::Key_Return, "\r", t += 200);
        QCOMPARE(error->property("text").toString(), QString("Количество больше нуля"));
        sendKey(m_window, Qt::Key_3, "3", t += 200);
        sendKey(m_window, Qt::Key_Return, "\r", t += 200);
        QCOMPARE(m_window->property("submitted").toInt(), 3);
        QMetaObject::invokeMethod(prompt, "close");
    }

    void toastsWithoutActionLetClicksThrough()
    {
        QObject *toasts = m_window->property("toasts").value<QObject *>();
        QMetaObject::invokeMethod(toasts, "show", Q_ARG(QString, "Чек пустой"), Q_ARG(QString, "error"),
            Q_ARG(QString, QString()), Q_ARG(QJSValue, QJSValue()));
        QQuickItem *toast = nullptr;
        QTRY_VERIFY((toast = findItem(m_window->contentItem(), "toast")));
        const int before = m_window->property("clicksBehind").toInt();
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            toast->mapToScene(QPointF(toast->width() / 2, toast->height() / 2)).toPoint());
        QCOMPARE(m_window->property("clicksBehind").toInt(), before + 1);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgets.moc"
