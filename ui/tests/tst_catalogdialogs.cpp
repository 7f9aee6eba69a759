// The quick items dialog, the universal item dialog and the tier picker in the real QML, offscreen,
// driven by mouse and keys as a cashier would.
#include "catalog/quickitems.h"
#include "core/money/money.h"
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"
#include "ui/testsupport/keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

// Pulls the statically linked Kassa.Ui plugin into the test binary, so that the harness can import
// the module.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;

namespace {

// One window holds everything under test. The components' signals write into properties of win
// (chosenIds, added, denials, tierChoices), which the cases read back with property(). The "scan"
// field stands for the place where the focus rests between dialogs.
const char *kHarness = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui

Window {
    id: win
    width: 1280; height: 800; visible: true
    property var keyboard: Keyboard
    property QtObject quickModel: null
    property var chosenIds: []
    property var added: null
    property bool tierLocked: false
    property int denials: 0
    property var tierChoices: []

    Binding { target: Layers; property: "dialogs"; value: area }

    Item {
        id: area
        anchors.fill: parent
        Item {
            property bool noVirtualKeyboard: true
            x: 20; y: 740; width: 300; height: 30
            TextInput { objectName: "scan"; anchors.fill: parent }
        }
        Rectangle {
            color: Theme.topbar
            width: parent.width; height: Theme.topBarHeight
            TierPicker {
                objectName: "picker"
                x: 1000; y: 5; width: 170
                tiers: [{ code: "retail", name: "Розница" }, { code: "wholesale", name: "Опт" }]
                activeCode: "retail"; activeName: "Розница"
                locked: win.tierLocked
                onDenied: win.denials++
                onChosen: code => win.tierChoices = win.tierChoices.concat([code])
            }
        }
    }
    QuickItemsDialog { objectName: "quick"; model: win.quickModel; onChosen: ids => win.chosenIds = ids }
    UniversalItemDialog { objectName: "universal"; onAdded: (name, price, qty) => win.added = { name, price, qty } }
}
)";

// Id, name and price all follow from n: item 19 is "i19" at 1900 retail, so a total shows which
// items were counted.
CatalogItem item(int n)
{
    CatalogItem i;
    i.id = QStringLiteral("i%1").arg(n);
    i.name = QStringLiteral("Товар %1").arg(n);
    i.sellPrice = { { "retail", 100.0 * n } };
    return i;
}

} // namespace

class TestCatalogDialogs : public QObject {
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // The root of the harness, created once in initTestCase() and shared by all cases, so what one
    // case changes is seen by the next unless it is put back.
    QQuickWindow *m_window = nullptr;
    QuickItems *m_quick = nullptr;
    BarcodeIndex m_index;
    std::unique_ptr<KeyTyper> m_keys;

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    // Searches the window's QObject descendants by objectName; the dialogs are then driven through
    // invokeMethod() and property().
    QObject *dialog(const char *name) { return m_window->findChild<QObject *>(name); }
    // Waits for the layout to settle (positions are set at polish time), then clicks the item's
    // centre; clicks are spaced so that two in a row never make a double click.
    void click(QQuickItem *item)
    {
        // A failed check in a helper leaves only the helper: the case is marked as failed but goes
        // on with its next line.
        QVERIFY(item);
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
        QVERIFY(item->isVisible());
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre, 300);
    }
    // A key typed by a person: stamped well apart from the one before, so the scanner guard never
    // takes it for a burst however slowly the test runs.
    void key(int qtKey, const QString &text) { m_keys->key(qtKey, text); }
    // Fills the model before the dialog opens, priced at the retail tier, and returns once the
    // layout is done, so positions and sizes can be read straight away.
    void openQuick(std::vector<QuickSection> sections)
    {
        m_quick->open(sections, m_index, [](const CatalogItem &i) { return priceFor(i, "retail", "retail"); });
        QMetaObject::invokeMethod(dialog("quick"), "open");
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(initInterface());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath("qrc:/qt/qml");
        QQmlComponent component(m_engine);
        // The text comes from memory; the URL only gives it a base and a name to appear in error
        // messages.
        component.setData(kHarness, QUrl("qrc:/tests/Harness.qml"));
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Needs the window, so it cannot be made before the harness.
        m_keys = std::make_unique<KeyTyper>(m_window);
        QTest::failOnWarning(QRegularExpression("qrc:/"));

        // Sixty items cover the ids the cases use, up to i48 in the scrolling test. The id "gone"
        // is deliberately in none of them.
        std::vector<CatalogItem> items;
        for (int n = 1; n <= 60; ++n)
            items.push_back(item(n));
        m_index = buildBarcodeIndex(CatalogItems::of(items));
        m_quick = new QuickItems(this);
        // Passed as a plain QObject pointer to fit the harness's QtObject property; until now the
        // dialog's model was null.
        m_window->setProperty("quickModel", QVariant::fromValue<QObject *>(m_quick));
    }

    // Every case starts with the dialogs gone, not merely closing: one still fading out is drawn over
    // the next.
    void init()
    {
        for (const char *name : { "quick", "universal" }) {
            QMetaObject::invokeMethod(dialog(name), "close");
            QTRY_VERIFY(!dialog(name)->property("visible").toBool());
        }
        // Gives each case the same starting focus; the tier picker case relies on it.
        find("scan")->forceActiveFocus();
        // Only chosenIds is emptied here. added, tierChoices and denials keep their values from
        // case to case, so a new case that uses them must allow for that or reset them.
        m_window->setProperty("chosenIds", QVariantList());
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
    }

    void quickSelectionAcrossSectionsKeepsTheScroll()
    {
        std::vector<QuickSection> sections;
        // Section s holds i(2s+1) and i(2s+2), plus one id the catalog does not know: section 9
        // has i19 and i20, section 10 has i21 and i22.
        for (int s = 0; s < 24; ++s) // six rows of four: the grid scrolls
            sections.push_back({ QStringLiteral("s%1").arg(s), QStringLiteral("Раздел %1").arg(s),
                { QStringLiteral("i%1").arg(2 * s + 1), QStringLiteral("i%1").arg(2 * s + 2), "gone" } });
        openQuick(sections);
        auto *grid = qobject_cast<QQuickItem *>(find("quickSections"));
        QVERIFY(grid->isVisible());
        // Without content taller than the grid, the scroll offset set next would prove nothing.
        QVERIFY(grid->property("contentHeight").toReal() > grid->height());
        // An offset that must be found again after a visit to a section.
        grid->setProperty("contentY", 150);
        QVERIFY(QQuickTest::qWaitForPolish(m_window));

        click(find("quickSection_9"));
        QTRY_VERIFY(find("quickTiles")->isVisible());
        QVERIFY(!grid->isVisible());
        // With nothing selected yet, pressing the tile itself would pick the item and close the
        // dialog; the check button starts a selection instead.
        click(find("quickCheck_1")); // i20 by its check button: no pick
        QCOMPARE(m_window->property("chosenIds").toList().size(), 0);
        QVERIFY(find("quickFooter")->isVisible());
        click(find("quickTile_0")); // i19: a selection exists, so the press toggles
        QCOMPARE(m_quick->selectedCount(), 2);

        click(find("quickBack"));
        QTRY_VERIFY(grid->isVisible());
        // Retried, since the grid may be visible again before its offset is restored.
        QTRY_COMPARE(grid->property("contentY").toReal(), 150.0);
        // The section left behind still marks that it holds selected items.
        QVERIFY(find("quickBadge_9")->isVisible());

        click(find("quickSection_10"));
        QTRY_VERIFY(find("quickTiles")->isVisible());
        click(find("quickTile_1")); // i22
        // The sum takes in both sections: i19, i20 and i22 make 6100. The label is compared as its
        // bare key, selectedCount, as are the other texts checked in this file.
        QCOMPARE(find("quickSummary")->property("text").toString(),
            QStringLiteral("selectedCount · ") + formatMoney(1900 + 2000 + 2200));
        click(find("quickAdd"));
        // The ids come in the order they were selected, not in catalog order.
        QCOMPARE(m_window->property("chosenIds").toStringList(), (QStringList { "i20", "i19", "i22" }));
        QVERIFY(!dialog("quick")->property("opened").toBool());
    }

    void quickEnterOnAFocusedTilePicksIt()
    {
        openQuick({ { "s", "Хлеб", { "i5", "i6" } } });
        click(find("quickSection_0"));
        QTRY_VERIFY(find("quickTiles")->isVisible());
        // Focus is set directly, and nothing is selected, so Return must pick i6 alone and close
        // the dialog.
        find("quickTile_1")->forceActiveFocus();
        key(Qt::Key_Return, "\r");
        QCOMPARE(m_window->property("chosenIds").toStringList(), QStringList { "i6" });
        QVERIFY(!dialog("quick")->property("opened").toBool());
    }

    void quickWithoutSectionsSaysSo()
    {
        // The section's only id is not in the index, which leaves nothing to show and brings up
        // the empty notice instead of the grid.
        openQuick({ { "s", "Пусто", { "gone" } } });
        QVERIFY(find("quickEmpty")->isVisible());
        QVERIFY(!find("quickSections")->isVisible());
        // Escape has to work here too, where there is no tile to take the focus.
        key(Qt::Key_Escape, {});
        QVERIFY(!dialog("quick")->property("opened").toBool());
    }

    void universalItemChecksAndAdds()
    {
        QObject *keyboard = m_window->property("keyboard").value<QObject *>();
        // The virtual keyboard starts open to show that the dialog does not close it. toggle()
        // relies on it being closed before this case.
        QMetaObject::invokeMethod(keyboard, "toggle");
        QVERIFY(keyboard->property("open").toBool());
        QObject *d = dialog("universal");
        QMetaObject::invokeMethod(d, "open");
        QVERIFY(keyboard->property("open").toBool()); // kept for the name
        auto *name = find("uniName");
        QTRY_VERIFY(name->hasActiveFocus());
        // The default name is filled in and selected whole, so the first typed character replaces
        // it.
        QCOMPARE(name->property("text").toString(), QString("itemDefault"));
        QCOMPARE(name->property("selectedText").toString(), QString("itemDefault"));
        QVERIFY(!find("uniKeypad")->isVisible());
        QVERIFY(find("uniAdd")->isVisible()); // a way to add in sight while the name is typed

        // The spaces at both ends are typed on purpose: the name added at the end is expected
        // without them. Letters go as Key_unknown because the text carries the character.
        for (const QChar c : QString(" Пакет ")) // replaces the selected default
            key(c == u' ' ? Qt::Key_Space : Qt::Key_unknown, c);
        // Leaving the name swaps the typing view for the number keypad.
        key(Qt::Key_Tab, {});
        QTRY_VERIFY(find("uniKeypad")->isVisible());
        QVERIFY(!name->hasActiveFocus());

        click(find("key_ok")); // no price yet
        QCOMPARE(find("uniError")->property("text").toString(), QString("needPrice"));
        // Typed on the keyboard while the price is active: "0", "," and "5" make 0.5, with the
        // comma as the decimal sign.
        key(Qt::Key_0, "0");
        QCOMPARE(find("uniError")->property("text").toString(), QString()); // the next key clears it
        key(Qt::Key_Comma, ",");
        key(Qt::Key_5, "5");

        // The quantity is left empty here, so OK must refuse it although the price is now valid.
        click(find("uni_qty")); // touching the quantity clears it
        click(find("key_ok"));
        QCOMPARE(find("uniError")->property("text").toString(), QString("qtyPositive"));
        // The same decimal entry through the on-screen keys, giving 2.5.
        click(find("key_2"));
        click(find("key_,"));
        click(find("key_5"));

        click(find("key_ok"));
        const QVariantMap added = m_window->property("added").toMap();
        QCOMPARE(added.value("name").toString(), QString("Пакет"));
        QCOMPARE(added.value("price").toDouble(), 0.5);
        QCOMPARE(added.value("qty").toDouble(), 2.5);
        // The two refused attempts left the dialog open; only the complete line closes it.
        QVERIFY(!d->property("opened").toBool());
        // init() does not touch the keyboard, so it is closed here for the cases that follow.
        QMetaObject::invokeMethod(keyboard, "hide");
    }

    // "Add" pressed before any price: the keypad comes onto the price and says what is missing; with
    // a price the line is added straight from the name.
    void universalItemAddsFromTheNameField()
    {
        QObject *d = dialog("universal");
        QMetaObject::invokeMethod(d, "open");
        QTRY_VERIFY(find("uniName")->hasActiveFocus());
        // With no price yet, the press must lead to the price field rather than add a line.
        click(find("uniAdd"));
        QTRY_VERIFY(find("uniKeypad")->isVisible());
        QCOMPARE(find("uniError")->property("text").toString(), QString("needPrice"));
        click(find("key_7"));
        // Going back to the name brings "Add" into view again, and the 7 typed before must survive
        // the switch.
        click(find("uniName"));
        QTRY_VERIFY(find("uniAdd")->isVisible());
        click(find("uniAdd"));
        QTRY_VERIFY(!d->property("opened").toBool());
        QCOMPARE(m_window->property("added").toMap().value("price").toDouble(), 7.0);
    }

    // The scan field must keep the focus while the menu opens, a tier is chosen and the menu
    // closes, so that input still lands there. The menu is closed in each possible way in turn: by
    // a choice, its own button, a press outside and Escape.
    void tierPickerChoosesWithoutTakingTheFocus()
    {
        QQuickItem *picker = find("picker");
        QQuickItem *scan = find("scan");
        QVERIFY(find("tierArrow")->isVisible());
        QVERIFY(!find("tierLock")->isVisible());

        click(find("tierButton"));
        QTRY_VERIFY(picker->property("menuOpen").toBool());
        QVERIFY(scan->hasActiveFocus());
        QVERIFY(find("tierCheck_retail")->isVisible());
        QVERIFY(!find("tierCheck_wholesale")->isVisible());
        // Picking the active tier closes the menu without a chosen signal, so the list must still
        // be empty; no earlier case may choose a tier.
        click(find("tierOption_retail")); // the active one: nothing changes
        QTRY_VERIFY(!picker->property("menuOpen").toBool());
        QCOMPARE(m_window->property("tierChoices").toStringList(), QStringList());

        click(find("tierButton"));
        QTRY_VERIFY(picker->property("menuOpen").toBool());
        click(find("tierOption_wholesale"));
        QTRY_VERIFY(!picker->property("menuOpen").toBool());
        QCOMPARE(m_window->property("tierChoices").toStringList(), QStringList { "wholesale" });
        QVERIFY(scan->hasActiveFocus());

        click(find("tierButton"));
        QTRY_VERIFY(picker->property("menuOpen").toBool());
        // Guards against the press closing the menu and opening it again at once.
        click(find("tierButton")); // the button closes its own menu
        QTRY_VERIFY(!picker->property("menuOpen").toBool());

        click(find("tierButton"));
        QTRY_VERIFY(picker->property("menuOpen").toBool());
        // A point in the empty area below the top bar, well left of the picker at x 1000.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(400, 400)); // outside
        QTRY_VERIFY(!picker->property("menuOpen").toBool());

        click(find("tierButton"));
        QTRY_VERIFY(picker->property("menuOpen").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!picker->property("menuOpen").toBool());
        QVERIFY(scan->hasActiveFocus());
    }

    // Locked, the picker shows the lock in place of the arrow, and a press only raises denied,
    // counted in win.denials.
    void lockedTierPickerOnlyReportsTheDenial()
    {
        m_window->setProperty("tierLocked", true);
        QVERIFY(find("tierLock")->isVisible());
        QVERIFY(!find("tierArrow")->isVisible());
        click(find("tierButton"));
        QCOMPARE(m_window->property("denials").toInt(), 1);
        // A menu that opened a moment late would slip past an immediate check.
        QTest::qWait(50);
        QVERIFY(!find("picker")->property("menuOpen").toBool());
        // init() does not reset the lock, so the case undoes it itself.
        m_window->setProperty("tierLocked", false);
    }
};

QTEST_MAIN(TestCatalogDialogs)
#include "tst_catalogdialogs.moc"
