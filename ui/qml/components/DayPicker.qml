pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// A day within the kept window: previous and next day, the current day opening a Monday-first month
// calendar with marks for days with receipts and flags for days with unsent ones, and "today".
// Days are "yyyy-MM-dd" texts in local time.
Item {
    id: picker

    property string value
    property string today
    property string earliest
    property var marked: []
    property var flagged: []
    property bool calendarOpen: false
    property date shownMonth: new Date()
    signal chosen(string day)

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    z: 10

    function toDate(key) {
        const p = key.split("-");
        return new Date(Number(p[0]), Number(p[1]) - 1, Number(p[2]));
    }
    function keyOf(d) {
        const pad = function (n) { return (n < 10 ? "0" : "") + n; };
        return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate());
    }
    function shortDate(key) {
        const p = key.split("-");
        return p[2] + "." + p[1] + "." + p[0];
    }
    function shift(days) {
        const d = toDate(value);
        d.setDate(d.getDate() + days);
        chosen(keyOf(d));
    }

    Row {
        id: row
        spacing: 6
        KButton {
            objectName: "prevDay"
            text: "‹"
            width: 48
            Accessible.name: Tr.t("prevDay")
            enabled: picker.value > picker.earliest
            onClicked: picker.shift(-1)
        }
        KButton {
            objectName: "currentDay"
            text: (picker.value === picker.today ? Tr.t("today") + ", " : "") + picker.shortDate(picker.value)
            highlighted: picker.calendarOpen
            onClicked: {
                picker.shownMonth = picker.toDate(picker.value);
                picker.calendarOpen = !picker.calendarOpen;
            }
        }
        KButton {
            objectName: "nextDay"
            text: "›"
            width: 48
            Accessible.name: Tr.t("nextDay")
            enabled: picker.value < picker.today
            onClicked: picker.shift(1)
        }
        KButton {
            objectName: "todayButton"
            visible: picker.value !== picker.today
            text: Tr.t("today")
            onClicked: picker.chosen(picker.today)
        }
    }

    // A press anywhere outside the calendar closes it. The catcher lies over the whole dialog layer,
    // the calendar too: a press on the calendar goes on to it.
    MouseArea {
        parent: picker.calendarOpen && Layers.dialogs ? Layers.dialogs : picker
        anchors.fill: parent
        visible: picker.calendarOpen
        z: 199
        onPressed: function (mouse) {
            const p = mapToItem(calendar, mouse.x, mouse.y);
            if (p.x >= 0 && p.y >= 0 && p.x < calendar.width && p.y < calendar.height) {
                mouse.accepted = false;
                return;
            }
            picker.calendarOpen = false;
        }
    }

    Rectangle {
        id: calendar
        objectName: "calendar"
        visible: picker.calendarOpen
        y: row.height + 6
        z: 200
        width: 7 * 44 + 24
        height: calHead.height + grid.height + 36
        radius: Theme.radius
        color: Theme.popover
        border.color: Theme.border

        readonly property int year: picker.shownMonth.getFullYear()
        readonly property int month: picker.shownMonth.getMonth()
        readonly property int lead: (new Date(year, month, 1).getDay() + 6) % 7
        readonly property int days: new Date(year, month + 1, 0).getDate()

        MouseArea { anchors.fill: parent }

        Item {
            id: calHead
            x: 12
            y: 12
            width: parent.width - 24
            height: 40
            KButton {
                objectName: "prevMonth"
                width: 44
                text: "‹"
                enabled: picker.keyOf(new Date(calendar.year, calendar.month, 0)) >= picker.earliest
                onClicked: picker.shownMonth = new Date(calendar.year, calendar.month - 1, 1)
            }
            Text {
                anchors.centerIn: parent
                text: Tr.language ? Tr.language.monthName(calendar.month) + " " + calendar.year : ""
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            KButton {
                objectName: "nextMonth"
                anchors.right: parent.right
                width: 44
                text: "›"
                enabled: picker.keyOf(new Date(calendar.year, calendar.month + 1, 1)) <= picker.today
                onClicked: picker.shownMonth = new Date(calendar.year, calendar.month + 1, 1)
            }
        }

        Grid {
            id: grid
            x: 12
            anchors.top: calHead.bottom
            anchors.topMargin: 8
            columns: 7
            Repeater {
                model: 7
                delegate: Text {
                    required property int index
                    width: 44
                    height: 28
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.language ? Tr.language.weekdayShort(index) : ""
                    color: Theme.muted
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }
            Repeater {
                model: calendar.lead
                delegate: Item { width: 44; height: 40 }
            }
            Repeater {
                model: calendar.days
                delegate: Rectangle {
                    id: cell
                    required property int index
                    readonly property string key: picker.keyOf(new Date(calendar.year, calendar.month, index + 1))
                    readonly property bool selected: key === picker.value
                    readonly property bool usable: key >= picker.earliest && key <= picker.today
                    objectName: "day_" + key
                    width: 44
                    height: 40
                    radius: Theme.radius
                    color: selected ? Theme.brandFill : dayArea.pressed ? Theme.brandSoft : "transparent"
                    border.width: key === picker.today && !selected ? 1 : 0
                    border.color: Theme.brand
                    opacity: usable ? 1 : Theme.disabledOpacity
                    Text {
                        anchors.centerIn: parent
                        text: cell.index + 1
                        color: cell.selected ? Theme.onBrand : Theme.text
                        font.pixelSize: Theme.fsLabel
                        font.weight: picker.marked.indexOf(cell.key) >= 0 ? Font.Bold : Font.Normal
                        font.family: Theme.fontFamily
                    }
                    Rectangle { // has receipts
                        visible: picker.marked.indexOf(cell.key) >= 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        width: 5
                        height: 5
                        radius: 2.5
                        color: cell.selected ? Theme.onBrand : Theme.accent
                    }
                    Rectangle { // has unsent receipts
                        visible: picker.flagged.indexOf(cell.key) >= 0
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 4
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Theme.danger
                    }
                    MouseArea {
                        id: dayArea
                        anchors.fill: parent
                        enabled: cell.usable
                        onClicked: {
                            picker.calendarOpen = false;
                            picker.chosen(cell.key);
                        }
                    }
                }
            }
        }
    }
}
