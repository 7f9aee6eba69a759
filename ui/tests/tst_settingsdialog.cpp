// The settings dialog in the real QML, offscreen, driven by presses and typing: the printer examples,
// saving in the newly chosen language, the four ways to discard, and what the cashier's rights show.
// Screenshots of every tab in both themes and both languages go to $KASSA_SCREENSHOT_DIR (or a
// scratch folder, so a plain run leaves nothing behind).
#include "app/customerdisplay.h"
#include "app/displaysection.h"
#include "app/settingsform.h"
#include "app/tests/settingsfixture.h"
#include "core/time/timestamps.h"
#include "display/tests/ptypair.h"
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"
#include "ui/widgets/toastmodel.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Each test builds a fresh till and a real window over it with show(), brings the dialog up with
// open(), then works it through object names with click() and type(). Results are read back at
// three levels: what the window draws, what the form holds before saving, and what the till's
// settings and store contain afterwards. One QML engine serves the whole run, while the fixture
// and the window are replaced by each show(). The window reads the fixture's root, so wherever
// both are replaced or dropped, the window goes first.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;
using namespace kassa::test;

namespace {

// The window stands in for the application around the dialog. The bindings copy the till's theme
// and language into the QML singletons, so a saved change reaches the dialog the way it would in
// the running till. Motion is switched off so that presses and screenshots do not meet a
// half-finished animation. `app` is required, so the window can only be created with it already
// given.
const char *kHarness = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui

Window {
    id: win
    width: 1280; height: 800; visible: true
    required property QtObject app
    property var cashier: ({})
    property var toasts: Toasts
    property alias dialog: settings

    Binding { target: Theme; property: "dark"; value: win.app.theme === "dark" }
    Binding { target: Theme; property: "motion"; value: false }
    Binding { target: Tr; property: "language"; value: win.app.language }
    Binding { target: Layers; property: "dialogs"; value: area }

    Rectangle { anchors.fill: parent; color: Theme.bg }
    Item {
        id: area
        anchors.fill: parent
        ToastView { anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; anchors.bottomMargin: 112 }
    }
    SettingsDialog { id: settings; app: win.app; cashier: win.cashier }
}
)";

} // namespace

// The checks inside helpers such as open() and click() return from the helper only, not from the
// test that called it. A failure there is recorded, but the calling test runs on to its next line.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Owns the till's root, store and device commands. The harness window holds a plain pointer to
    // the root, so this must outlive m_window.
    std::unique_ptr<SettingsFixture> m_fixture;
    // The component hands its created object to the caller, so the window is owned here and
    // destroying it also ends the dialog inside it.
    std::unique_ptr<QQuickWindow> m_window;
    // Borrowed from the current window: valid from a successful show() until that window is reset.
    QObject *m_dialog = nullptr;

    // A window over a fresh till: `cashier` logged in, `stored` settings, `printers` in the system.
    // Records written into the store before the next show().
    std::function<void(LocalStore &)> m_seed;

    // Returns false when the QML does not load or the window is never exposed, so callers wrap it
    // in QVERIFY to stop before touching a missing dialog. The defaults give an owner, no stored
    // settings and no system printers.
    bool show(const QJsonObject &cashier = kOwner, const QJsonObject &stored = {}, const QStringList &printers = {})
    {
        // The old window goes before its fixture is replaced, because its bindings still read the
        // old root.
        m_window.reset();
        // The seed is handed over at construction, so it has to be set before show() is called;
        // assigning it later affects only the next till.
        m_fixture = std::make_unique<SettingsFixture>(stored, m_seed);
        QQmlComponent component(m_engine);
        component.setData(kHarness, QUrl("qrc:/tests/SettingsHarness.qml"));
        // The root goes in as a plain QObject pointer to match the type of the harness's `app`
        // property. Passing it as an initial property satisfies `required` and lets the bindings
        // see a till from their first evaluation.
        QObject *root = component.createWithInitialProperties(
            { { "app", QVariant::fromValue<QObject *>(m_fixture->root.get()) }, { "cashier", cashier } });
        if (!root) {
            qWarning() << component.errorString();
            return false;
        }
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        m_dialog = root->property("dialog").value<QObject *>();
        // Answers the printer query with the given names instead of asking the machine, so the
        // result does not depend on where the test runs. The list is captured by value because the
        // body runs later, on a worker thread, when show() has already returned.
        m_fixture->devices.add("list_printers", [printers](const QJsonObject &) {
            return std::variant<DeviceCommands::Body, QString>(DeviceCommands::Body([printers] {
                return CommandResult { QJsonArray::fromStringList(printers), {} };
            }));
        });
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // Returns once the box is visible and the device commands have finished, so a test can press
    // printer controls straight away.
    void open()
    {
        QMetaObject::invokeMethod(m_dialog, "open");
        QTRY_VERIFY(item("dialogBox") && item("dialogBox")->isVisible());
        // The printer list comes from a worker thread.
        m_fixture->devices.waitForDone();
        // The worker's answer reaches this thread as a posted event; without delivering it here
        // the form could still lack the printer list.
        QCoreApplication::sendPostedEvents();
    }

    bool opened() const { return m_dialog->property("opened").toBool(); }
    // The object behind the dialog's controls. Tests read it to see a choice that has been made
    // but not yet saved.
    SettingsForm *form() const { return m_dialog->property("settingsForm").value<SettingsForm *>(); }
    // Gives null when nothing in the window has that name, which differs from an item that exists
    // but is hidden.
    QQuickItem *item(const QString &name) { return findItem(m_window->contentItem(), name); }

    // Counts a missing item and a hidden one alike as not shown, so tests need not know whether
    // QML removes a section or only hides it.
    bool shown(const QString &name)
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // Presses the middle of the named item with a real mouse event, so whatever lies on top there
    // receives it. The item must already be visible; a section that appears after a change has to
    // be awaited first.
    void click(const QString &name)
    {
        // Rows and columns place their children when the window polishes: draw once before aiming.
        (void)m_window->grabWindow();
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // A long panel scrolls: bring the target into the dialog's view first, as a finger would.
        for (QQuickItem *body = target->parentItem(); body; body = body->parentItem()) {
            // The class is matched by name because its header is private to Qt Quick. The search
            // stops at the nearest scrolling ancestor, and an item without one is pressed where it
            // stands.
            if (!body->inherits("QQuickFlickable"))
                continue;
            const QQuickItem *content = body->property("contentItem").value<QQuickItem *>();
            // Position within the scrolled content, which does not change as the panel scrolls and
            // so can be compared with contentY.
            const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal contentY = body->property("contentY").toReal();
            if (top < contentY || top + target->height() > contentY + body->height()) {
                // Puts the target's lower edge 8 px above the bottom of the view. With a top of
                // 700, a height of 40 and a view 400 high, contentY becomes 348 and the target
                // sits at 352 to 392. A target near the start gives a negative value, which is
                // held at 0. The grab after it lays the window out again before the press point is
                // computed.
                body->setProperty("contentY", std::max<qreal>(0, top + target->height() - body->height() + 8));
                (void)m_window->grabWindow();
            }
            break;
        }
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Replaces a field's text by typing, as a cashier would.
    void type(const QString &field, const QString &text)
    {
        // The press gives the field focus, and the wait makes sure of it: the key events go to the
        // window, which passes them to whichever item has focus.
        click(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        // Select all and delete, so the old value is gone even when the new text is shorter or
        // wholly rejected by the field.
        QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        // Characters go in one by one, so a field's filtering acts as it would on real typing.
        // Each is narrowed to Latin-1, so the text must stay within that set; Cyrillic cannot be
        // typed this way.
        for (const QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }

    // The named item must exist, as its property is read without a null check.
    QString textOf(const QString &name) { return item(name)->property("text").toString(); }

    // Reads the last row of the toast model, or gives an empty string when there are no toasts.
    // Saving and test frames report through toasts, so tests usually wait on this with
    // QTRY_COMPARE.
    QString lastToast()
    {
        auto *toasts = qobject_cast<ToastModel *>(m_window->property("toasts").value<QObject *>());
        const int rows = toasts->rowCount();
        return rows ? toasts->data(toasts->index(rows - 1), ToastModel::TextRole).toString() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before anything formats a time, so the dates drawn in the window do not depend on
        // the machine's zone.
        qputenv("TZ", "UTC");
        // Has to come before the first window, since the harness imports the interface module.
        QVERIFY(kassa::initInterface());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath("qrc:/qt/qml");
        // QML errors carry the address of their source, and both the module and the harness live
        // under qrc:/, so this pattern picks them out from the platform's own warnings.
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }

    // Runs after every test and every data row, also after a failed one, so no window or till is
    // carried into the next.
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    void networkToSystemAndBackGivesThePlaceholder()
    {
        QVERIFY(show(kOwner,
            { { "printer", QJsonObject { { "kind", "network" }, { "host", "10.0.0.7" }, { "port", 9101 } } } }));
        open();
        click("tab_printer");
        QTRY_COMPARE(textOf("hostField"), QString("10.0.0.7"));
        QCOMPARE(textOf("portField"), QString("9101"));
        click("kindChoice_system");
        click("kindChoice_network");
        QTRY_COMPARE(textOf("hostField"), QString("192.168.1.100"));
        QCOMPARE(textOf("portField"), QString("9100"));

        // Letters in the port, spaces in the host.
        type("portField", "abc");
        type("hostField", "10.0 .0.9 ");
        QCOMPARE(textOf("hostField"), QString("10.0.0.9"));
        click("save");
        // The port field had been cleared and then given only letters, yet 9100 is stored: an
        // unusable port falls back to the default.
        QCOMPARE(m_fixture->stored().printer,
            (QJsonObject { { "kind", "network" }, { "host", "10.0.0.9" }, { "port", 9100 } }));
    }

    void systemPrinters_data()
    {
        QTest::addColumn<QStringList>("printers");
        QTest::newRow("none: a free name field") << QStringList {};
        QTest::newRow("two: a list, the first chosen") << QStringList { "XP-80 кассадағы", "Office" };
    }

    void systemPrinters()
    {
        QFETCH(QStringList, printers);
        QVERIFY(show(kOwner, {}, printers));
        open();
        click("tab_printer");
        // With no printer kind chosen there is nothing to print on; either a hidden or a disabled
        // button will do.
        QVERIFY(!shown("testPrint") || !item("testPrint")->isEnabled()); // kind "none"
        click("kindChoice_system");
        // value(0) gives an empty string for an empty list, so one comparison covers both rows: no
        // name chosen, or the first of the list.
        QTRY_COMPARE(form()->printerName(), printers.value(0));
        QCOMPARE(shown("nameField"), printers.isEmpty());
        QCOMPARE(shown("printer_0"), !printers.isEmpty());
        QCOMPARE(shown("printer_1"), !printers.isEmpty());
        // Checks that the item does not exist at all: two printers make indexes 0 and 1 and no
        // further entry.
        QVERIFY(!item("printer_2"));
        if (printers.isEmpty()) {
            type("nameField", "Receipt");
            QCOMPARE(form()->printerName(), QString("Receipt"));
        } else {
            click("printer_1");
            QCOMPARE(form()->printerName(), QString("Office"));
        }
        QVERIFY(item("testPrint")->isEnabled());
    }

    void kazakhThenSaveSpeaksKazakh()
    {
        QVERIFY(show(kOwner, { { "lang", "ru" } }));
        open();
        QCOMPARE(m_dialog->property("title").toString(), QString("Настройки кассы"));
        click("langChoice_kk");
        QCOMPARE(m_dialog->property("title").toString(), QString("Настройки кассы")); // not before saving
        click("save");
        QTRY_VERIFY(!opened());
        // The toast is already in Kazakh, so the language must change before the message is made.
        QCOMPARE(lastToast(), QString("Баптаулар сақталды"));
        QCOMPARE(m_fixture->root->language()->lang(), QString("kk"));
        QCOMPARE(m_dialog->property("title").toString(), QString("Касса баптаулары"));
    }

    // The forgiving search is on until the shop turns it off in "Ещё"; the choice is stored.
    void forgivingSearchIsASetting()
    {
        QVERIFY(show(kOwner, { { "lang", "ru" } }));
        QVERIFY(m_fixture->root->settings().forgivingSearch);
        open();
        click("tab_more");
        QTRY_VERIFY(shown("forgivingSearch"));
        QCOMPARE(item("forgivingSearch")->property("checked").toBool(), true);
        // Set through the form, not by a press: this test is about the value being saved and
        // applied, while the line before has checked what the switch shows.
        form()->setForgivingSearch(false);
        click("save");
        QTRY_VERIFY(!opened());
        QVERIFY(!m_fixture->root->settings().forgivingSearch);
        // Compared as a JSON value, so a missing key does not pass: it would read as undefined,
        // which is not equal to false.
        QCOMPARE(m_fixture->root->store()->getKV("settings")->toObject().value("forgivingSearch"), QJsonValue(false));
    }

    void everyWayOutDiscards_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close button") << "dialogClose";
        QTest::newRow("overlay") << "dialogOverlay";
        QTest::newRow("Escape") << "Escape";
    }

    // Changes a setting on each of two tabs, leaves without saving, then opens the dialog again to
    // see that nothing of them survives.
    void everyWayOutDiscards()
    {
        QFETCH(QString, way);
        QVERIFY(show());
        open();
        click("themeChoice_dark");
        click("tab_printer");
        click("kindChoice_path");
        if (way == "Escape") {
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        } else if (way == "dialogOverlay") {
            // click() aims at the middle of an item, so the overlay gets a press near the window's
            // corner instead.
            QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            click(way);
        }
        QTRY_VERIFY(!opened());
        // show() stored nothing, so untouched settings equal the defaults, both in the running
        // till and in the store.
        QCOMPARE(m_fixture->root->settings(), AppSettings {});
        QCOMPARE(m_fixture->stored(), AppSettings {});
        // The second opening has to start from the stored settings: first tab, light theme and no
        // printer, although dark and a path printer were chosen before.
        open();
        QCOMPARE(form()->tab(), QString("general"));
        QCOMPARE(form()->theme(), QString("light"));
        QCOMPARE(form()->printerKind(), QString("none"));
    }

    void rightsDecideTheSections_data()
    {
        QTest::addColumn<QJsonObject>("cashier");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("minimise");
        QTest::newRow("cashier without rights") << kCashier << false << false;
        QTest::newRow("owner with the minimise right") << kOwner << true << true;
        // The plain cashier plus one permission. This row separates the two rights: minimising
        // follows the permission, unlinking follows the owner.
        QJsonObject minimiser = kCashier;
        minimiser.insert("permissions", QJsonObject { { "posMinimize", true } });
        QTest::newRow("cashier who may minimise") << minimiser << false << true;
    }

    void rightsDecideTheSections()
    {
        QFETCH(QJsonObject, cashier);
        QFETCH(bool, owner);
        QFETCH(bool, minimise);
        QVERIFY(show(cashier));
        open();
        QCOMPARE(shown("minimize"), minimise);
        click("tab_more");
        QTRY_VERIFY(shown("refreshNow"));
        QCOMPARE(shown("unlinkSection"), owner);
        // The rest presses the unlink button, which is absent for anyone but the owner.
        if (!owner)
            return;
        // The first press only swaps the button for a question; "no" brings the button back, and
        // just the second round, answered "yes", unlinks the till.
        click("unlink");
        QVERIFY(shown("unlinkYes"));
        QVERIFY(!shown("unlink"));
        click("unlinkNo");
        QVERIFY(shown("unlink"));
        click("unlink");
        click("unlinkYes");
        QTRY_COMPARE(m_fixture->root->screen(), QString("setup"));
        QVERIFY(!opened());
    }

    // The owner sees what has not reached the server, by kind, and each refused record's message.
    void unsentRecordsByKind()
    {
        // Two receipts, one refused and one waiting, and one waiting cash movement. There is no
        // refund, so that kind must have no line.
        m_seed = [](LocalStore &store) {
            store.putReceipt({ { "uuid", "r1" }, { "receiptNo", 41 }, { "createdAt", "2026-12-12T08:00:00.000Z" },
                { "status", "error" }, { "error", "Чек уже принят" }, { "total", 10 } });
            store.putReceipt({ { "uuid", "r2" }, { "receiptNo", 42 }, { "createdAt", "2026-12-12T09:00:00.000Z" },
                { "status", "pending" }, { "total", 10 } });
            store.addCashMove({ { "uuid", "m1" }, { "kind", "out" }, { "amount", 5 },
                { "at", "2026-12-12T10:00:00.000Z" }, { "status", "pending" } });
        };
        // The result is kept and the seed cleared before checking it: a failing QVERIFY returns at
        // once and would leave these records to seed later tests.
        const bool shownOk = show(kOwner, { { "lang", "ru" } });
        m_seed = {};
        QVERIFY(shownOk);
        open();
        click("tab_more");
        QTRY_VERIFY(shown("backlogSection"));
        QVERIFY(shown("backlog_receipts"));
        QVERIFY(shown("backlog_cashMoves"));
        QVERIFY(!shown("backlog_refunds"));
        // Collects the visible texts among the direct children only, in their order, so index 0 is
        // the summary line and refused records follow.
        const auto texts = [this](const QString &name) {
            QStringList out;
            for (QQuickItem *child : item(name)->childItems())
                if (child->isVisible() && child->property("text").isValid())
                    out.append(child->property("text").toString());
            return out;
        };
        const QStringList receipts = texts("backlog_receipts");
        // Both receipts count in the summary, but only the refused one gets its own line. The
        // earliest time is that of r1, 08:00 against 09:00.
        QCOMPARE(receipts.size(), 2);
        QCOMPARE(receipts.at(0), "Чеки: 2 · самая ранняя от " + formatDateTime("2026-12-12T08:00:00.000Z"));
        QCOMPARE(receipts.at(1), "№41 · " + formatDateTime("2026-12-12T08:00:00.000Z") + " — Чек уже принят");
        // The first 18 characters end with the space after the count, so 1 cannot be confused with
        // 10, and the date that follows is left out.
        QCOMPARE(texts("backlog_cashMoves").value(0).left(18), QString("Операции ящика: 1 "));
        if (const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(m_window->grabWindow().save(QDir(dir).filePath("settings-more-unsent-ru-light.png")));

        // Demo mode and unlinking name what is still unsent before they go on.
        click("demoButton");
        QTRY_VERIFY(shown("demoAsk"));
        // The press has only brought up the question; the till must not be in demo mode until it
        // is answered.
        QVERIFY(!m_fixture->root->demo());
        QVERIFY(item("demoAskText")->property("text").toString().contains("Чеки: 2, Операции ящика: 1."));
        if (const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(m_window->grabWindow().save(QDir(dir).filePath("settings-demo-ask-ru-light.png")));
        click("demoAskNo");
        QTRY_VERIFY(shown("demoButton"));
        QVERIFY(!shown("demoAsk"));
        click("unlink");
        QTRY_VERIFY(shown("unlinkUnsent"));
        QCOMPARE(item("unlinkUnsent")->property("text").toString(),
            QString("Не отправлено на сервер: Чеки: 2, Операции ящика: 1"));
        // Naming the unsent records is all the first press on unlink does: the till is still
        // linked and not in demo mode.
        QVERIFY(!m_fixture->root->demo());
        QCOMPARE(m_fixture->root->screen() == "setup", false);
    }

    // The display tab pressed through: a listed port, the free field, speed, command set, the
    // character set hidden for LED digits, the test frame to a pty, detection stopped by "Этот".
    void displayTab()
    {
        PtyPair pty;
        QVERIFY(show(kOwner, { { "lang", "ru" } }));
        // Given before open(), so the tab lists these two ports: index 0 is the pty the test can
        // read from, index 1 a serial port that is only chosen, never written to.
        m_fixture->givePorts(
            QList<PortInfo> { { pty.slaveName(), "usb", 0x0403, 0x6001, QString("FT232R USB UART"), {} },
                { "/dev/ttyS0", "unknown", {}, {}, {}, {} } });
        open();
        click("tab_display");
        QTRY_VERIFY(shown("vfdPort_1"));
        // No port has been chosen yet, so there is nowhere to send a test frame.
        QVERIFY(!item("vfdTest")->isEnabled());
        click("vfdPort_1");
        DisplaySection *section = form()->display();
        QCOMPARE(section->port(), QString("/dev/ttyS0"));
        type("vfdPortField", "kom 3");
        QCOMPARE(section->port(), QString("kom 3"));
        // The typed text stays as it is while the field has focus; on leaving it "kom 3" becomes
        // "COM3".
        QTest::keyClick(m_window.get(), Qt::Key_Tab); // leaving the field
        click("vfdBaud_19200");
        QCOMPARE(section->port(), QString("COM3"));
        QCOMPARE(section->baud(), 19200);
        click("vfdProtocol_led");
        QTRY_VERIFY(!shown("vfdCharset_cp866"));
        click("vfdProtocol_aedex");
        QTRY_VERIFY(shown("vfdCharset_latin"));
        click("vfdCharset_latin");
        click("vfdEnabled");
        click("vfdPort_0");
        // Choosing a listed port empties the free field, so just one of the two names the port.
        QCOMPARE(textOf("vfdPortField"), QString());
        click("vfdTest");
        // Only the opening bytes are compared: they show that the frame uses the chosen command
        // set, here aedex, and reached the chosen port.
        QCOMPARE(pty.read(0, 300).left(3), QByteArray("!#1"));
        QTRY_COMPARE(lastToast(), QString("Отправлено на табло"));
        QVERIFY(item("vfdAuto")->isEnabled());
        click("vfdAuto");
        QTRY_VERIFY(shown("vfdThis"));
        QVERIFY(!shown("vfdTest"));
        // Accepting during detection takes over the command set and character set being tried:
        // epson and cp866 replace the aedex and latin chosen by hand, while the speed stays 19200.
        click("vfdThis");
        QTRY_VERIFY(shown("vfdTest"));
        QCOMPARE(section->protocol(), QString("epson"));
        QCOMPARE(section->charset(), QString("cp866"));
        click("save");
        const QJsonObject vfd = m_fixture->root->settings().vfd;
        QCOMPARE(vfd["port"].toString(), pty.slaveName());
        QCOMPARE(vfd["baud"].toInt(), 19200);
        QCOMPARE(vfd["enabled"].toBool(), true);
        QCOMPARE(vfd["protocol"].toString(), QString("epson"));
    }

    // A second monitor instead of a pole: the port part goes, the monitors are listed, the choice is
    // stored beside the pole's settings, which stay as they were.
    void displayOnASecondMonitor()
    {
        QVERIFY(show(
            kOwner, { { "lang", "ru" }, { "vfd", QJsonObject { { "port", "COM3" }, { "protocol", "cd5220" } } } }));
        m_fixture->givePorts(QList<PortInfo> { { "/dev/ttyS0", "unknown", {}, {}, {}, {} } });
        open();
        click("tab_display");
        QTRY_VERIFY(shown("vfdPort_0"));
        QVERIFY(!shown("vfdScreen_0"));
        click("vfdKind_screen");
        QTRY_VERIFY(shown("vfdScreen_0"));
        QVERIFY(!shown("vfdPort_0"));
        QVERIFY(!shown("vfdTest"));
        click("vfdScreen_0");
        QTRY_VERIFY(shown("vfdScreenSame")); // offscreen has one monitor: the till's
        if (const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR"); !dir.isEmpty())
            m_window->grabWindow().save(dir + "/settings-display-screen-ru-light.png");
        click("vfdEnabled");
        click("save");
        const DisplaySettings stored = DisplaySettings::fromJson(m_fixture->root->settings().vfd);
        QVERIFY(stored.enabled && stored.isScreen());
        const QScreen *first = QGuiApplication::screens().first();
        // The monitor is stored by name, position and size, not by its place in the list alone.
        // One called DP-1 at 0,0 with 1920x1080 would give "DP-1@0,0 1920x1080#0".
        QCOMPARE(stored.screen,
            QString("%1@%2,%3 %4x%5#0")
                .arg(first->name())
                .arg(first->geometry().x())
                .arg(first->geometry().y())
                .arg(first->geometry().width())
                .arg(first->geometry().height()));
        QCOMPARE(stored.port, QString("COM3"));
        QCOMPARE(stored.protocol, QString("cd5220"));
        // Saving is enough to put the customer display on the monitor; no restart is needed.
        QVERIFY(m_fixture->root->display()->screenOn());
    }

    // Switching tabs never moves the tab bar or the dialog's title: the next press lands on the tab
    // the finger aims at.
    void tabBarStaysWhereItIs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        for (const char *theme : { "light", "dark" })
            for (const char *lang : { "kk", "ru" })
                QTest::newRow(qPrintable(QString("%1-%2").arg(lang, theme))) << QString(lang) << QString(theme);
    }
    void tabBarStaysWhereItIs()
    {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        QVERIFY(show(kOwner, { { "lang", lang }, { "theme", theme } }, { "XP-80" }));
        open();
        // Grabs the window first so the layout is settled before measuring. A missing item gives
        // an empty rectangle.
        const auto sceneRect = [this](const QString &name) {
            (void)m_window->grabWindow();
            QQuickItem *found = item(name);
            return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
        };
        const QRectF tabs = sceneRect("tab_general");
        const QRectF close = sceneRect("dialogClose");
        // Without this, two missing items would compare as equal empty rectangles and the test
        // would pass on nothing.
        QVERIFY(!tabs.isEmpty() && !close.isEmpty());
        // The dialog opens on "general", so the round starts elsewhere, comes back to it and
        // leaves once more.
        for (const char *tab : { "printer", "display", "more", "general", "more" }) {
            click(QStringLiteral("tab_%1").arg(tab));
            QTRY_COMPARE(form()->tab(), QString(tab));
            QCOMPARE(sceneRect("tab_general"), tabs);
            QCOMPARE(sceneRect("dialogClose"), close);
        }
    }

    void screenshots()
    {
        QTemporaryDir scratch;
        QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = scratch.path();
        QVERIFY(QDir().mkpath(dir));
        // Kept across tabs, languages and themes: each main picture must differ from the one
        // before, which catches a tab, language or theme that did not change.
        QImage previous;
        for (const char *theme : { "light", "dark" }) {
            for (const char *lang : { "kk", "ru" }) {
                const QJsonObject stored { { "lang", lang }, { "theme", theme },
                    { "printer", QJsonObject { { "kind", "system" }, { "name", "XP-80" } } } };
                QVERIFY(show(kOwner, stored, { "XP-80", "Office" }));
                m_fixture->givePorts(QList<PortInfo> {
                    { "/dev/ttyUSB0", "usb", 0x0403, 0x6001, QString("FT232R USB UART"), QString("FTDI") },
                    { "/dev/ttyACM0", "usb", 0x1a86, 0x7523, {}, QString("QinHeng Electronics") },
                    { "/dev/ttyS0", "unknown", {}, {}, {}, {} } });
                for (const char *tab : { "general", "printer", "display", "more" }) {
                    open();
                    click(QStringLiteral("tab_%1").arg(tab));
                    if (QString(tab) == "display") {
                        // The ports arrive after the tab is shown. The message tells a list that
                        // never loaded from one that loaded short, or from a tab that was not
                        // switched.
                        QTRY_VERIFY2(shown("vfdPort_2"),
                            qPrintable(QString("%1 ports, loaded %2, tab %3")
                                           .arg(form()->display()->ports().size())
                                           .arg(form()->display()->portsLoaded())
                                           .arg(form()->tab())));
                        click("vfdPort_0");
                    }
                    // The preview is filled in after the tab appears; a grab made at once could
                    // miss it.
                    if (QString(tab) == "printer")
                        QTRY_VERIFY(!form()->preview().isNull());
                    const QImage image = m_window->grabWindow();
                    QVERIFY(image != previous);
                    previous = image;
                    QVERIFY(
                        image.save(QDir(dir).filePath(QStringLiteral("settings-%1-%2-%3.png").arg(tab, lang, theme))));
                    if (QString(tab) == "display") {
                        // The test and detection buttons, at the end of the scrolling body; then detection.
                        PtyPair pty;
                        // Detection writes to the port, so it is pointed at a pty in place of the
                        // made-up device names above.
                        form()->display()->setPortText(pty.slaveName());
                        QQuickItem *body = item("vfdTest");
                        while (body && !body->inherits("QQuickFlickable"))
                            body = body->parentItem();
                        QVERIFY(body);
                        // The furthest scroll position: content 900 high in a view of 400 gives
                        // 500.
                        body->setProperty("contentY", body->property("contentHeight").toReal() - body->height());
                        QVERIFY(m_window->grabWindow().save(
                            QDir(dir).filePath(QStringLiteral("settings-display-end-%1-%2.png").arg(lang, theme))));
                        click("vfdAuto");
                        QTRY_VERIFY(shown("vfdThis"));
                        // Scrolled again because detection swaps the controls shown, which can
                        // change the height of the content.
                        body->setProperty("contentY", body->property("contentHeight").toReal() - body->height());
                        QVERIFY(m_window->grabWindow().save(
                            QDir(dir).filePath(QStringLiteral("settings-display-detect-%1-%2.png").arg(lang, theme))));
                        // Detection is ended, and its end awaited, before the pty goes out of
                        // scope.
                        click("vfdStop");
                        QTRY_VERIFY(shown("vfdTest"));
                    }
                    if (QString(tab) == "printer") {
                        // The test print and its preview, at the end of the scrolling body.
                        QQuickItem *body = item("testPrint");
                        while (body && !body->inherits("QQuickFlickable"))
                            body = body->parentItem();
                        QVERIFY(body);
                        body->setProperty("contentY", body->property("contentHeight").toReal() - body->height());
                        QVERIFY(m_window->grabWindow().save(
                            QDir(dir).filePath(QStringLiteral("settings-printer-preview-%1-%2.png").arg(lang, theme))));
                    }
                }
            }
        }
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its generated moc code has to be included
// below it.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
