// The widget gallery: every widget of the interface frame drawn offscreen in the light and the dark
// theme and written as PNG files (to $KASSA_GALLERY_DIR, or gallery/ in the working folder), for
// people to look at. Each picture is also checked for what it shows: the widget is there, fully open,
// and drawn in the colours of its theme.
#include "core/i18n/translator.h"
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The Kassa.Ui module is linked in statically. Without this reference its plugin may be left out
// of the program, and the scene's import of Kassa.Ui would fail when the component is created.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

namespace {

// The scene hands its state to the module's singletons through Binding elements: the language goes
// to Tr, the dark flag to Theme and the area item to Layers as the place for dialogs. Setting a
// property on the window from C++ is therefore enough to change all three. The theme property
// passes the Theme singleton back the other way, so that C++ can read the colours in force. The
// area ends at the top of the keyboard, so it shrinks as the keyboard slides in.
const char *kGallery = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui

Window {
    id: win
    width: 1280; height: 800; visible: true
    property QtObject language
    property bool dark: false
    property string scene: "widgets"
    property string keypadValue: "1250"
    readonly property QtObject theme: Theme

    Binding { target: Tr; property: "language"; value: win.language }
    Binding { target: Theme; property: "dark"; value: win.dark }
    Binding { target: Layers; property: "dialogs"; value: area }

    Rectangle { anchors.fill: parent; color: Theme.bg }
    Item {
        id: area
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: osk.top }

        Column {
            x: 32; y: 28; spacing: 18
            Text { text: "Kelbora Касса · " + (win.dark ? "dark" : "light"); color: Theme.text
                   font.pixelSize: Theme.fsTitle; font.bold: true; font.family: Theme.fontFamily }
            Row {
                spacing: 12
                KButton { text: Tr.t("cancel") }
                KButton { text: Tr.t("save"); role: "primary" }
                KButton { text: Tr.t("delete"); role: "danger" }
                KButton { text: Tr.t("pay") + " · 12 450 ₸"; role: "pay"; large: true }
                KButton { text: Tr.t("retry"); enabled: false }
            }
            Row {
                spacing: 32
                Column {
                    spacing: 10
                    Rectangle {
                        width: 316; height: 64; radius: Theme.radius; color: Theme.surface2
                        border.width: 2; border.color: Theme.brand
                        Text { anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                               text: win.keypadValue.replace(".", ","); color: Theme.text
                               font.pixelSize: Theme.fsFigure; font.weight: Font.DemiBold; font.family: Theme.fontFamily }
                    }
                    NumericKeypad { width: 316; height: 360; value: win.keypadValue; hasOk: true; okLabel: Tr.t("save")
                                    onChange: t => win.keypadValue = t }
                }
                Column {
                    spacing: 10
                    Repeater {
                        model: [["info", Tr.t("offlineMode")], ["ok", Tr.t("saved")], ["error", Tr.t("emptyCart")]]
                        delegate: Rectangle {
                            required property var modelData
                            width: label.implicitWidth + 36; height: label.implicitHeight + 24; radius: Theme.radius
                            color: modelData[0] === "error" ? Theme.dangerFill : modelData[0] === "ok" ? Theme.payFill : Theme.toastBg
                            Text { id: label; anchors.centerIn: parent; text: parent.modelData[1]; color: "white"
                                   font.pixelSize: Theme.fsBody; font.bold: true; font.family: Theme.fontFamily }
                        }
                    }
                    Rectangle {
                        width: 420; height: 120; radius: Theme.radiusLg; color: Theme.surface; border.color: Theme.border
                        Column {
                            anchors.fill: parent; anchors.margins: 16; spacing: 6
                            Text { text: Tr.t("total"); color: Theme.muted; font.pixelSize: Theme.fsLabel; font.family: Theme.fontFamily }
                            Text { text: "1 234 567,89 ₸"; color: Theme.text; font.pixelSize: Theme.fsDisplay; font.bold: true; font.family: Theme.fontFamily }
                        }
                    }
                    Row {
                        spacing: 8
                        Repeater {
                            model: [[Theme.warnSoft, Theme.warnText, Tr.t("statusPending")], [Theme.okSoft, Theme.payText, Tr.t("statusSynced")], [Theme.dangerSoft, Theme.danger, Tr.t("statusError")]]
                            delegate: Rectangle {
                                required property var modelData
                                width: tag.implicitWidth + 16; height: 26; radius: 6; color: modelData[0]
                                Text { id: tag; anchors.centerIn: parent; text: parent.modelData[2]; color: parent.modelData[1]
                                       font.pixelSize: Theme.fsHint; font.bold: true; font.family: Theme.fontFamily }
                            }
                        }
                    }
                }
            }
        }
        ToastView { anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; anchors.bottomMargin: 16 }
    }
    OnScreenKeyboard { id: osk; objectName: "osk"; anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }

    NumberPrompt {
        objectName: "prompt"; title: Tr.t("qtyTitle", { name: "Молоко «Айналайын» 1 л" }); initial: 2; suffix: "шт"
        leftStep: ({ label: "+", sub: Tr.t("qtyPack") + " 6 шт", add: 6 })
        rightStep: ({ label: "+", sub: Tr.t("qtyBox") + " 12 шт", add: 12 })
    }
}
)";

} // namespace

// One window serves all slots, which run in the order they are declared. A slot that opens the
// keyboard or the prompt must close it again and wait until it is gone, or it would show in the
// pictures of the next slot. If initTestCase fails, Qt Test runs none of the other slots, so they
// can rely on the window being there.
class TestGallery : public QObject {
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Set by initTestCase; find, themeColour and draw all go through it and must not be called
    // earlier.
    QQuickWindow *m_window = nullptr;
    // The scene keeps a pointer to this object as its language, so a slot chooses the language of
    // its pictures by calling setCurrent here before it draws.
    kassa::Language m_language;
    QString m_dir;

    // Gives null when no item has the name; keyboardInBothThemes uses that to check that a key has
    // gone.
    QQuickItem *find(const QString &name) { return kassa::findItem(m_window->contentItem(), name); }
    // Reads the same Theme object that the widgets are bound to, so the answer belongs to the
    // theme of the latest draw. Call it after drawing: following draw("prompt", true) it gives the
    // dark "surface", and before that call it would still give the light one.
    QColor themeColour(const char *name)
    {
        return m_window->property("theme").value<QObject *>()->property(name).value<QColor>();
    }
    // The colour drawn at a point of an item, in the item's coordinates.
    static QColor colourAt(const QImage &image, const QQuickItem *item, QPointF at)
    {
        // The scene position is used directly as a pixel position, which holds while one unit of
        // the scene is one pixel of the image. A point outside the picture gives an invalid
        // colour, which matches no theme colour.
        return image.pixelColor(item->mapToScene(at).toPoint());
    }

    // Grabbing polishes and renders the scene as it is now; nothing in these widgets fades colours.
    QImage draw(const QString &name, bool dark)
    {
        // The flag must change before the grab, so that the colour bindings have already moved to
        // the new theme when the frame is rendered.
        m_window->setProperty("dark", dark);
        const QImage image = m_window->grabWindow();
        // The theme is added to the name: "keyboard-kk" drawn dark becomes keyboard-kk-dark.png. A
        // file left there by an earlier run is overwritten.
        image.save(QDir(m_dir).filePath(QStringLiteral("%1-%2.png").arg(name, dark ? "dark" : "light")));
        return image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(kassa::initInterface());
        // The default folder counts only when the variable is not set at all; a variable set to an
        // empty string stays empty.
        m_dir = qEnvironmentVariable("KASSA_GALLERY_DIR", QDir::current().filePath("gallery"));
        // mkpath also succeeds when the folder already exists, so the test can be run again over
        // old pictures.
        QVERIFY(QDir().mkpath(m_dir));
        m_engine = new QQmlEngine(this);
        // The engine looks for the module under this resource path when it resolves the import in
        // the scene.
        m_engine->addImportPath("qrc:/qt/qml");
        QQmlComponent component(m_engine);
        // The scene comes from the string. The URL only gives it a base address and a name to show
        // in error messages; no file is read from it.
        component.setData(kGallery, QUrl("qrc:/tests/Gallery.qml"));
        // The language is set while the window is being created, before its bindings first run, so
        // Tr starts with a real object. The pointer is wrapped as a plain QObject pointer to fit
        // the QtObject type of the property.
        QObject *root
            = component.createWithInitialProperties({ { "language", QVariant::fromValue<QObject *>(&m_language) } });
        // The root is null when the scene does not compile or a type in it is missing; the
        // component's error text then says where.
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Checks that the dark flag really reaches the widgets: the same scene drawn twice must
    // differ, and each background must have its own colour.
    void widgetsInBothThemes()
    {
        m_language.setCurrent("ru");
        const QImage light = draw("widgets", false);
        const QImage dark = draw("widgets", true);
        QVERIFY(!light.isNull() && !dark.isNull());
        QVERIFY(light != dark);
        // The column starts at x 32, y 28, so the pixel at 2, 2 shows bare background. The
        // expected colours are written out here, not taken from Theme, so a changed theme value is
        // noticed.
        QCOMPARE(light.pixelColor(2, 2), QColor("#f7f6f4"));
        QCOMPARE(dark.pixelColor(2, 2), QColor("#141210"));
    }

    // Goes through the Kazakh layout in both themes, then the Russian one with shift on. The keys
    // are found by the character they show, so a name that is found or missing tells which layout
    // is up.
    void keyboardInBothThemes()
    {
        m_language.setCurrent("kk");
        // The engine keeps one instance of a QML singleton, so this is the very object the
        // on-screen keyboard in the scene works with.
        QObject *kb = m_engine->singletonInstance<QObject *>(qmlTypeId("Kassa.Ui", 1, 0, "Keyboard"));
        QVERIFY(kb);
        QMetaObject::invokeMethod(kb, "followLanguage", Q_ARG(QString, "kk"));
        QMetaObject::invokeMethod(kb, "toggle");
        QQuickItem *osk = find("osk");
        // Waits in the event loop until the slide has ended. A picture taken earlier would catch
        // the keyboard halfway, with the sampled points off their keys.
        QTRY_COMPARE(osk->height(), osk->property("openHeight").toReal()); // slid in completely
        for (const bool dark : { false, true }) {
            const QImage image = draw("keyboard-kk", dark);
            // Near the corner the point falls on the panel itself, before the first key.
            QCOMPARE(colourAt(image, osk, { 4, 4 }), themeColour("vkbBg"));
            QQuickItem *kazakh = find("vkb_ә");
            QVERIFY(kazakh && kazakh->isVisible());
            // Three pixels below the top edge, at half width, the point lies on the fill of the
            // key and above its letter. The later samples use the same spot.
            QCOMPARE(colourAt(image, kazakh, { kazakh->width() / 2, 3 }), themeColour("vkbKz"));
            QQuickItem *letter = find("vkb_й");
            // An ordinary letter must have the plain key colour, so the Kazakh letters are told
            // apart from it in both themes.
            QCOMPARE(colourAt(image, letter, { letter->width() / 2, 3 }), themeColour("vkbKey"));
        }

        QMetaObject::invokeMethod(kb, "followLanguage", Q_ARG(QString, "ru"));
        QMetaObject::invokeMethod(kb, "press", Q_ARG(QString, "shift"));
        const QImage shifted = draw("keyboard-ru-shift", false);
        QVERIFY(!find("vkb_ә")); // the Kazakh row belongs to the Kazakh layout only
        QQuickItem *capital = find("vkb_Й");
        QVERIFY(capital && capital->isVisible());
        QQuickItem *shift = find("vkb_shift");
        QCOMPARE(colourAt(shifted, shift, { shift->width() / 2, 3 }), themeColour("brandFill")); // lit while on
        // The keyboard object lives on after this slot, so shift is turned off again before hiding
        // it.
        QMetaObject::invokeMethod(kb, "press", Q_ARG(QString, "shift"));
        QMetaObject::invokeMethod(kb, "hide");
        QTRY_VERIFY(!osk->isVisible());
    }

    // The prompt stays open while both themes are drawn; only the colours change between the two
    // passes.
    void promptInBothThemes()
    {
        m_language.setCurrent("ru");
        auto *prompt = m_window->findChild<QQuickItem *>("prompt");
        QMetaObject::invokeMethod(prompt, "open");
        // The search starts at the prompt, not at the window, so the box found is the one inside
        // this prompt.
        QQuickItem *box = kassa::findItem(prompt, "dialogBox");
        // Opacity and scale are both waited for, because a box still growing or half transparent
        // would give mixed colours at the sampled points.
        QTRY_COMPARE(box->opacity(), 1.0); // popped up completely
        QTRY_COMPARE(box->scale(), 1.0);
        QCOMPARE(find("promptText")->property("text").toString(), QString("2"));
        QCOMPARE(box->width(), 640.0); // wide enough for both step buttons
        for (const bool dark : { false, true }) {
            const QImage image = draw("prompt", dark);
            QCOMPARE(colourAt(image, box, { box->width() / 2, 3 }), themeColour("surface"));
            QQuickItem *display = find("promptDisplay");
            QCOMPARE(colourAt(image, display, { 10, display->height() / 2 }), themeColour("surface2"));
            // widgetsInBothThemes found the plain background at this same pixel, so a different
            // colour here can only come from something drawn over it.
            QVERIFY(image.pixelColor(2, 2) != themeColour("bg")); // the window behind is dimmed
        }
        QMetaObject::invokeMethod(prompt, "close");
        QTRY_VERIFY(!prompt->isVisible());
    }
};

// The application object must exist before the window is created in initTestCase. qExec returns
// the number of failed checks as the exit code, so a build step sees a failure as a non-zero
// result.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestGallery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gallery.moc"
