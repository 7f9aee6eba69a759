// The receipts history's day picker in the real QML, offscreen, under the dialog layer as in the
// history dialog: the month calendar picks a day, its arrows move the month, it keeps to the kept
// window, its grid starts on Monday, and a press outside closes it.
#include "core/i18n/translator.h"
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;

namespace {

// The picker sits in a dialog's content; the dialog layer above it is where the history dialog's
// overlays go.
const char *kHarness = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui

Window {
    id: win
    width: 900; height: 700; visible: true
    property QtObject language
    property string today: "2027-01-04"
    property string earliest: "2026-12-06"
    property string value: today
    property int choices: 0

    Binding { target: Tr; property: "language"; value: win.language }
    Binding { target: Layers; property: "dialogs"; value: layer }
    Item {
        id: content
        anchors.fill: parent
        DayPicker {
            objectName: "picker"
            x: 40; y: 40
            value: win.value
            today: win.today
            earliest: win.earliest
            onChosen: function (day) { win.value = day; win.choices++; }
        }
        Rectangle { objectName: "elsewhere"; x: 600; y: 600; width: 80; height: 60 }
    }
    Item { id: layer; anchors.fill: parent }
}
)";

} // namespace

class TestDayPicker : public QObject {
    Q_OBJECT

    Language m_language;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name)
    {
        QQuickItem *found = findItem(m_window->contentItem(), name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }
    QQuickItem *picker() { return item("picker"); }
    bool calendarOpen() { return picker()->property("calendarOpen").toBool(); }
    QString value() { return m_window->property("value").toString(); }
    void press(const QString &name)
    {
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
        QQuickItem *target = item(name);
        QVERIFY2(target->isVisible(), qPrintable(name));
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    }
    void openCalendar()
    {
        if (!calendarOpen())
            press("currentDay");
        QVERIFY(calendarOpen());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(initInterface());
        m_language.setCurrent("ru");
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath("qrc:/qt/qml");
        QQmlComponent component(m_engine);
        component.setData(kHarness, QUrl("qrc:/tests/Harness.qml"));
        QObject *root
            = component.createWithInitialProperties({ { "language", QVariant::fromValue<QObject *>(&m_language) } });
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }

    void init()
    {
        m_window->setProperty("value", "2027-01-04");
        m_window->setProperty("choices", 0);
        picker()->setProperty("calendarOpen", false);
    }

    // Each row: the presses after opening the calendar on today (4 January 2027, a Monday; the kept
    // window starts on 6 December 2026), then the day chosen and whether the calendar is still open.
    void pressesInTheCalendar_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("choices");
        QTest::newRow("a day of this month") << QStringList { "day_2027-01-02" } << "2027-01-02" << false << 1;
        QTest::newRow("back a month, a day there")
            << QStringList { "prevMonth", "day_2026-12-15" } << "2026-12-15" << false << 1;
        QTest::newRow("the arrows keep it open") << QStringList { "prevMonth" } << "2027-01-04" << true << 0;
        QTest::newRow("a day after today is no choice")
            << QStringList { "day_2027-01-20" } << "2027-01-04" << true << 0;
        QTest::newRow("nor one before the kept window")
            << QStringList { "prevMonth", "day_2026-12-01" } << "2027-01-04" << true << 0;
        QTest::newRow("a press outside closes it") << QStringList { "elsewhere" } << "2027-01-04" << false << 0;
        QTest::newRow("the day button closes it") << QStringList { "currentDay" } << "2027-01-04" << false << 0;
    }
    void pressesInTheCalendar()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, day);
        QFETCH(bool, open);
        QFETCH(int, choices);
        openCalendar();
        for (const QString &name : presses)
            press(name);
        QCOMPARE(value(), day);
        QCOMPARE(calendarOpen(), open);
        QCOMPARE(m_window->property("choices").toInt(), choices);
    }

    // Next month is never after today's, and the previous one only while some of it is kept.
    void monthArrowsStayInTheKeptWindow()
    {
        openCalendar();
        QVERIFY(!item("nextMonth")->isEnabled());
        QVERIFY(item("prevMonth")->isEnabled());
        press("prevMonth");
        QVERIFY(item("day_2026-12-06")->isVisible());
        QVERIFY(!item("prevMonth")->isEnabled());
        QVERIFY(item("nextMonth")->isEnabled());
        press("nextMonth");
        QVERIFY(item("day_2027-01-04")->isVisible());
    }

    // Monday is the first column: 1 January 2027 is a Friday, 1 December 2026 a Tuesday.
    void theGridStartsOnMonday()
    {
        openCalendar();
        // The grid places its cells when the window is polished.
        const auto column = [this](const QString &name) {
            (void)QQuickTest::qWaitForPolish(m_window);
            QQuickItem *cell = item(name);
            return qRound(cell->x() / cell->width());
        };
        QCOMPARE(column("day_2027-01-01"), 4);
        QCOMPARE(column("day_2027-01-04"), 0);
        press("prevMonth");
        QCOMPARE(column("day_2026-12-01"), 1);
        QCOMPARE(column("day_2026-12-07"), 0);
        if (const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(m_window->grabWindow().save(dir + "/daypicker-calendar.png"));
    }
};

QTEST_MAIN(TestDayPicker)
#include "tst_daypicker.moc"
