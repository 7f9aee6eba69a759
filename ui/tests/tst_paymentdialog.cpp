// The payment, held list and held warning dialogs in the real QML, offscreen, driven by presses on
// their named items: what the cashier sees follows the models, and presses reach them.
#include "core/i18n/translator.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "sale/heldlistmodel.h"
#include "sale/paymentmodel.h"
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"
#include "ui/testsupport/keys.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

// The QML module is linked in statically, so its plugin has to be named here; without this line
// the harness's import of Kassa.Ui could not count on the module's types being registered.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;

namespace {

// The models arrive as plain QObject properties, filled in when the root is created. The warning
// dialog's two signals are only counted, and nothing in the harness closes the dialog in reply, so
// a test can press both buttons in one opening and read the totals from the window.
const char *kHarness = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui

Window {
    id: win
    width: 1280; height: 1000; visible: true
    property QtObject language
    property QtObject payment
    property QtObject held
    property bool dark: false
    property int showHeldPresses: 0
    property int logoutPresses: 0

    Binding { target: Tr; property: "language"; value: win.language }
    Binding { target: Layers; property: "dialogs"; value: area }
    Binding { target: Theme; property: "dark"; value: win.dark }
    Item { id: area; anchors.fill: parent }

    PaymentDialog { objectName: "payDialog"; model: win.payment }
    HeldListDialog { objectName: "heldDialog"; held: win.held }
    HeldWarnDialog {
        objectName: "warnDialog"; count: win.held.count
        onShowHeld: win.showHeldPresses++
        onLogoutAnyway: win.logoutPresses++
    }
}
)";

// Rows are addressed by position: client_0 is c1. Its debt of 45000 is the base of the total
// expected in the debt test, while c2 carries no debt key at all.
const QJsonArray kClients { QJsonObject { { "_id", "c1" }, { "name", "ИП Сейтқали Нұрлан" },
                                { "phone", "+7 701 000 00 01" }, { "debt", 45000 } },
    QJsonObject { { "_id", "c2" }, { "name", "Магазин «Береке»" }, { "phone", "+7 702 000 00 02" } } };

// Turns no-break spaces into ordinary ones, so that expected strings such as "1 850" can be typed
// with a normal space. The argument is a copy, so the item's own text is untouched.
QString plain(QString text)
{
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

} // namespace

// One window and one set of models serve all the tests, which run in declaration order. Each
// payment test therefore opens its own sale and closes its dialog at the end, and the held list
// carries over: the logout test counts on the list test having left it empty.
class TestPaymentDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The clock and the secret store are declared before m_held, whose store is built on them.
    // Members are destroyed in reverse order, so both outlive it.
    ManualClock m_clock;
    MemorySecretStore m_secrets;
    Language m_language;
    PaymentModel m_payment;
    std::unique_ptr<HeldListModel> m_held;
    QQmlEngine *m_engine = nullptr;
    // The root object has no parent and belongs to the test, which deletes it in cleanupTestCase.
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<KeyTyper> m_keys;

    // Searches the scene afresh on each call and aborts the whole run when the name is absent, so
    // callers use the result without a null check.
    QQuickItem *item(const QString &name)
    {
        QQuickItem *found = findItem(m_window->contentItem(), name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }
    QString textOf(const QString &name) { return plain(item(name)->property("text").toString()); }
    // A false result means that the item exists but is hidden; a misspelt name aborts in item()
    // and cannot pass as "not shown".
    bool shown(const QString &name) { return item(name)->isVisible(); }
    // Presses the item's centre once the layout has settled: rows and buttons get their places at
    // polish time, and until then a press can land beside them.
    void press(const QString &name)
    {
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
        QQuickItem *target = item(name);
        // A failed check here returns from press() only: the failure is recorded, but the calling
        // test goes on with its next line. A disabled target fails too, so a test that clicks a
        // disabled button has to send the mouse event itself.
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name));
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    }
    // Each character becomes a press on the key of that name: "1000" presses key_1 once and key_0
    // three times.
    void typeOnKeypad(const QString &digits)
    {
        for (const QChar c : digits)
            press(QStringLiteral("key_") + c);
    }
    // Opens or closes a dialog; a closing one is waited for until it has faded out, so it catches no
    // press meant for the next.
    void openDialog(const char *name, bool open = true)
    {
        QObject *dialog = m_window->findChild<QObject *>(name);
        dialog->setProperty("opened", open);
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
        // Only closing waits for the animation. After opening, the dialog may still be moving, so
        // a test that measures positions has to wait for it to settle.
        if (!open)
            QTRY_VERIFY(!dialog->property("visible").toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(initInterface());
        m_language.setCurrent("ru");
        // The database lives in the temporary directory, so each run starts with no held entries
        // and leaves no files behind.
        m_held = std::make_unique<HeldListModel>(
            std::make_shared<LocalStore>(m_dir.path(), "devav.db", m_clock, m_secrets), m_clock);
        m_payment.open(1850, kClients, true);
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath("qrc:/qt/qml");
        QQmlComponent component(m_engine);
        component.setData(kHarness, QUrl("qrc:/tests/Harness.qml"));
        // Initial properties are set before the bindings are first evaluated, so expressions such
        // as win.held.count never meet a null model while loading.
        QObject *root
            = component.createWithInitialProperties({ { "language", QVariant::fromValue<QObject *>(&m_language) },
                { "payment", QVariant::fromValue<QObject *>(&m_payment) },
                { "held", QVariant::fromValue<QObject *>(m_held.get()) } });
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Enter goes through the keypad's scanner guard: the keys carry their own spaced-out stamps.
        m_keys = std::make_unique<KeyTyper>(m_window);
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }

    // The window goes while the models its bindings read are still alive; they are members and are
    // destroyed later, with the test object.
    void cleanupTestCase() { delete m_window; }

    void cashWithChangeTakesOnePaymentWhateverIsPressed()
    {
        m_payment.open(1850, kClients, true);
        openDialog("payDialog");
        QCOMPARE(textOf("fieldText_tendered"), QString("1 850")); // the placeholder: exact money
        QCOMPARE(textOf("resultLabel"), QString("Без сдачи"));
        QVERIFY(!shown("cardPicture"));
        press("quick_2000");
        QCOMPARE(textOf("fieldText_tendered"), QString("2 000")); // grouped as it is typed
        QCOMPARE(textOf("resultLabel"), QString("Сдача"));
        QCOMPARE(textOf("resultAmount"), QString("150 ₸"));

        // The spy counts only what is emitted after its construction, so it has to exist before
        // the press.
        QSignalSpy confirmed(&m_payment, &PaymentModel::confirmed);
        press("payBtn");
        QCOMPARE(confirmed.size(), 1);
        QVERIFY(!item("payBtn")->isEnabled());
        // Enter and another press while the sale is being stored.
        m_keys->key(Qt::Key_Return, "\r");
        // press() would fail on the disabled button, so the click is sent directly, 10 pixels
        // below the button's top edge.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            item("payBtn")->mapToScene(QPointF(item("payBtn")->width() / 2, 10)).toPoint());
        QCOMPARE(confirmed.size(), 1);
        // A payment without a tendered sum would read as 0 and fail the comparison.
        QCOMPARE(m_payment.payments().first().tendered.value_or(0), 2000.0);
        // While the sale is being stored the dialog may not be dismissed; the test closes it by
        // setting "opened" directly.
        QVERIFY(!m_window->findChild<QObject *>("payDialog")->property("closable").toBool());
        openDialog("payDialog", false);
    }

    void shortageAndTooMuchChangeAreShownOnlyAfterPay()
    {
        m_payment.open(1850, kClients, true);
        openDialog("payDialog");
        typeOnKeypad("1000");
        QCOMPARE(textOf("resultLabel"), QString("Не хватает"));
        // 1850 due less 1000 tendered leaves 850.
        QCOMPARE(textOf("resultAmount"), QString("850 ₸"));
        QCOMPARE(textOf("payError"), QString());
        press("payBtn");
        QCOMPARE(m_payment.errorField(), QString("tendered"));
        QCOMPARE(textOf("payError"), QString()); // a shortage only marks the field
        // Four presses take back the four digits of "1000", so the next sum stands alone: 300000
        // against 1850 would mean 298150 in change.
        press("key_back");
        press("key_back");
        press("key_back");
        press("key_back");
        typeOnKeypad("300000");
        m_keys->key(Qt::Key_Return, "\r"); // Enter confirms through the keypad
        QVERIFY(shown("payError"));
        QCOMPARE(textOf("payError"), QString("Слишком большая сдача. Проверьте сумму"));
        // A refused payment leaves the model free, so the cashier can correct the sum and pay
        // again.
        QVERIFY(!m_payment.busy());
        openDialog("payDialog", false);
    }

    // An error appearing keeps the dialog's size and every button in its place: its line is reserved.
    void errorsTakeAReservedLine_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        // Gives four rows, from "kk-light" to "ru-dark", since text length varies with the
        // language.
        for (const bool dark : { false, true })
            for (const char *lang : { "kk", "ru" })
                QTest::newRow(qPrintable(QString("%1-%2").arg(lang, dark ? "dark" : "light"))) << QString(lang) << dark;
    }
    void errorsTakeAReservedLine()
    {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        m_language.setCurrent(lang);
        m_window->setProperty("dark", dark);
        // Runs on every way out, including the early return of a failed check, so later tests
        // still find the Russian texts they compare with.
        const auto restore = qScopeGuard([this] {
            m_language.setCurrent("ru");
            m_window->setProperty("dark", false);
        });
        QQuickItem *dialog = item("payDialog");
        // Lets the layout settle, then gives the item's rectangle in window coordinates, or an
        // empty one if the dialog has no such item.
        const auto sceneRect = [this, dialog](const QString &name) {
            (void)QQuickTest::qWaitForPolish(m_window);
            QQuickItem *found = findItem(dialog, name);
            return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
        };
        for (const char *mode : { "normal", "mixed" }) {
            m_payment.open(1850, kClients, true);
            openDialog("payDialog");
            press(QStringLiteral("tab_%1").arg(mode));
            QQuickItem *boxItem = findItem(dialog, "dialogBox");
            // The opening animation scales and slides the box. Rectangles taken before it ends
            // would differ from later ones even if no error line had moved anything. Zero needs
            // qFuzzyIsNull, as qFuzzyCompare is relative and does not suit it.
            QTRY_VERIFY(qFuzzyCompare(boxItem->scale(), 1.0) && qFuzzyIsNull(boxItem->property("slide").toReal()));
            const QString button = QString(mode) == "normal" ? "quick_2000" : "key_5";
            const QRectF box = sceneRect("dialogBox");
            const QRectF before = sceneRect(button);
            const QRectF pay = sceneRect("payBtn");
            // Two missing buttons would give equal empty rectangles, and the comparison below
            // would pass without testing anything.
            QVERIFY2(!before.isEmpty(), mode);
            typeOnKeypad("300000");
            m_keys->key(Qt::Key_Return, "\r");
            // Proves that the error is really there before the positions are compared.
            QVERIFY2(!textOf("payError").isEmpty(), mode);
            QCOMPARE(sceneRect("dialogBox"), box);
            QCOMPARE(sceneRect(button), before);
            QCOMPARE(sceneRect("payBtn"), pay);
            openDialog("payDialog", false);
        }
    }

    // The side being typed is the entered one and the other is the remainder of 5000: 3000 by card
    // leaves 2000 in cash, and after the switch 1500 in cash leaves 3500 by card.
    void mixedShowsTheComputedSideAndSwitchesOnTouch()
    {
        m_payment.open(5000, kClients, true);
        openDialog("payDialog");
        press("tab_mixed");
        typeOnKeypad("3000");
        QCOMPARE(textOf("fieldText_card"), QString("3 000"));
        QCOMPARE(textOf("fieldText_cash"), QString("2 000"));
        press("field_cash");
        QCOMPARE(m_payment.enteredSide(), QString("cash"));
        typeOnKeypad("1500");
        QCOMPARE(textOf("fieldText_cash"), QString("1 500")); // the first key replaced the text
        QCOMPARE(textOf("fieldText_card"), QString("3 500"));
        QVERIFY(!shown("resultPanel"));
        press("payBtn");
        // A mixed sale is stored as two payments, one for each side.
        QCOMPARE(m_payment.payments().size(), 2);
        openDialog("payDialog", false);
    }

    void cardModeShowsTheHintAndConfirmsOnEnter()
    {
        m_payment.open(1850, kClients, true);
        openDialog("payDialog");
        press("method_card");
        QVERIFY(shown("cardHint"));
        QVERIFY(shown("cardPicture"));
        QVERIFY(!shown("payKeypad"));
        QCOMPARE(textOf("resultAmount"), QString("Через терминал"));
        QSignalSpy confirmed(&m_payment, &PaymentModel::confirmed);
        // The keypad is hidden in this mode, yet Enter still has to confirm.
        m_keys->key(Qt::Key_Return, "\r");
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(m_payment.payments().first().method, QString("card"));
        openDialog("payDialog", false);
    }

    void debtSaleWithAClientFromTheList()
    {
        m_payment.open(10000, kClients, true);
        openDialog("payDialog");
        press("tab_debt");
        typeOnKeypad("3000");
        // With no client chosen the press is refused with a message, and the dialog stays usable
        // for choosing one.
        press("payBtn");
        QCOMPARE(textOf("payError"), QString("Выберите клиента для долга"));
        press("client_0");
        QVERIFY(shown("chosenClient"));
        QVERIFY(!shown("clientSearch"));
        // 10000 less the 3000 paid leaves 7000 owed, and added to the client's earlier 45000 this
        // makes 52000.
        QCOMPARE(textOf("resultAmount"), QString("7 000 ₸"));
        QCOMPARE(textOf("debtAfter"), QString("Общий долг клиента: 52 000 ₸"));
        press("payBtn");
        QVERIFY(m_payment.busy());
        QCOMPARE(m_payment.customer()->id, QString("c1"));
        openDialog("payDialog", false);

        // The last argument decides whether debt is allowed: with false the tab is disabled and
        // the reason is shown.
        m_payment.open(10000, kClients, false);
        openDialog("payDialog");
        QVERIFY(!item("tab_debt")->isEnabled());
        QVERIFY(shown("denyDebt"));
        openDialog("payDialog", false);
    }

    void heldListDeletesOnTheSecondPressAndRestoresIntoAnEmptyCart()
    {
        const QList<CartLine> lines { CartLine { "k1", "i1", "Сүт", "шт", 500, 2, false } };
        m_held->load();
        m_held->hold(lines, "retail", "Айгүл");
        m_held->hold(lines, "retail", "Бауыржан");
        // Restoring needs an empty cart, so with lines in it the button is disabled and a hint is
        // shown.
        m_held->setCartHasLines(true);
        openDialog("heldDialog");
        QVERIFY(shown("heldFirst"));
        QVERIFY(!item("heldRestore_0")->isEnabled());

        press("heldDelete_0");
        QCOMPARE(textOf("heldDelete_0"), QString("Удалить?"));
        press("heldDelete_1"); // another row: the first turns back
        QCOMPARE(textOf("heldDelete_0"), QString("Удалить"));
        QCOMPARE(textOf("heldDelete_1"), QString("Удалить?"));
        // Only a second press on the same row deletes, so two entries become one.
        press("heldDelete_1");
        QCOMPARE(m_held->count(), 1);

        m_held->setCartHasLines(false);
        QVERIFY(!shown("heldFirst"));
        QSignalSpy restored(m_held.get(), &HeldListModel::restored);
        press("heldRestore_0");
        QCOMPARE(restored.size(), 1);
        QVERIFY(!m_window->findChild<QObject *>("heldDialog")->property("opened").toBool());
        // Restoring closes the dialog by itself, so the fade-out is waited for here before it is
        // opened again.
        QTRY_VERIFY(!m_window->findChild<QObject *>("heldDialog")->property("visible").toBool());
        openDialog("heldDialog");
        // The restored entry has left the list, which is now empty for the next test.
        QVERIFY(shown("heldNone"));
        openDialog("heldDialog", false);
    }

    void logoutWarningNamesTheCountAndAnswers()
    {
        // The list was empty before this, so the texts below name exactly one held client.
        m_held->hold({ CartLine { "k1", "i1", "Сүт", "шт", 500, 2, false } }, "retail", "Айгүл");
        openDialog("warnDialog");
        QCOMPARE(textOf("heldWarnText"),
            QString("Отложенных клиентов: 1. Они сохранятся на кассе. Следующий кассир продолжит их через "
                    "«Отложенные»."));
        QCOMPARE(textOf("heldWarnHeld"), QString("Отложенные (1)"));
        press("heldWarnHeld");
        press("logoutAnyway");
        // The counters start at 0 and are not reset, so 1 means a single signal for each press.
        QCOMPARE(m_window->property("showHeldPresses").toInt(), 1);
        QCOMPARE(m_window->property("logoutPresses").toInt(), 1);
        // Unlike the two buttons before it, this one closes the dialog itself.
        press("heldWarnStay");
        QVERIFY(!m_window->findChild<QObject *>("warnDialog")->property("opened").toBool());
        QVERIFY(m_window->findChild<QObject *>("warnDialog")->property("closable").toBool());
    }
};

QTEST_MAIN(TestPaymentDialog)
#include "tst_paymentdialog.moc"
