pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import Kassa.Ui

// The customer display on a second monitor, used as a monitor: the items of the sale with their
// quantities and sums, the total in large type, then the change; the shop's greeting between sales.
// It opens full-screen on the chosen monitor only, never on the till's own: a monitor that is not
// connected, or is the till's, shows nothing (the settings say so).
Window {
    id: customer

    required property ApplicationRoot app
    // The key of the main window's monitor (Screens.keyOfWindowScreen).
    property string tillKey

    readonly property var view: app.display.monitor
    readonly property string phase: view.phase || "idle"
    readonly property int targetIndex: Screens.find(app.display.screenName, tillKey)
    readonly property var target: targetIndex >= 0 ? Screens.all[targetIndex] : null
    readonly property bool onTill: target !== null && Screens.keyAt(targetIndex) === tillKey

    objectName: "customerScreen"
    title: app.shopName
    color: Theme.bg
    transientParent: null
    // Never takes the keyboard: the scanner types into the till's window.
    flags: Qt.Window | Qt.WindowDoesNotAcceptFocus | Qt.FramelessWindowHint
    screen: target
    x: target ? target.virtualX : 0
    y: target ? target.virtualY : 0
    width: target ? target.width : 800
    height: target ? target.height : 480
    // One property says whether it shows. The window is made hidden and shown once complete: Qt takes
    // a window made with a visibility but not `visible` for a conflict.
    property bool complete: false
    readonly property bool shown: complete && app.display.screenOn && target !== null && !onTill
    visibility: shown ? Window.FullScreen : Window.Hidden
    Component.onCompleted: complete = true

    // Type sizes follow the monitor: read from a metre or two away.
    readonly property real unit: Math.max(14, Math.min(height / 22, width / 36))

    Rectangle {
        anchors.fill: parent
        color: Theme.bg
    }

    Text {
        objectName: "customerShop"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 4 * customer.unit
        horizontalAlignment: Text.AlignHCenter
        text: customer.app.shopName
        elide: Text.ElideRight
        color: customer.phase === "idle" ? Theme.brandText : Theme.muted
        font.family: Theme.fontFamily
        font.weight: Font.DemiBold
        font.pixelSize: customer.phase === "idle" ? customer.unit * 2.4 : customer.unit
        y: customer.phase === "idle" ? parent.height * 0.3 : customer.unit
    }

    // --- between sales ---------------------------------------------------------------------------
    Text {
        objectName: "customerWelcome"
        visible: customer.phase === "idle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.55
        text: Tr.t("vfdWelcome")
        color: Theme.text
        font.family: Theme.fontFamily
        font.weight: Font.DemiBold
        font.pixelSize: customer.unit * 2
    }

    // --- the items and what they come to -----------------------------------------------------------
    Rectangle {
        id: itemsPanel
        visible: customer.phase === "cart" || customer.phase === "pay"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: totalBar.top
        anchors.margins: customer.unit * 1.5
        anchors.topMargin: customer.unit * 3.2
        radius: Theme.radiusLg
        color: Theme.surface
        border.color: Theme.border

        ListView {
            id: rows
            objectName: "customerRows"
            anchors.fill: parent
            anchors.margins: customer.unit
            clip: true
            interactive: false
            model: customer.view.lines || []
            // The newest line is the one the customer looks for.
            onCountChanged: positionViewAtEnd()
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: "customerRow_" + index
                width: rows.width
                height: customer.unit * 2.4
                radius: Theme.radius
                color: modelData.selected ? Theme.brandSoft : "transparent"
                Text {
                    objectName: "customerRowName"
                    anchors.left: parent.left
                    anchors.leftMargin: customer.unit * 0.6
                    anchors.right: qtyText.left
                    anchors.rightMargin: customer.unit
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: customer.unit * 1.1
                }
                Text {
                    id: qtyText
                    anchors.right: sumText.left
                    anchors.rightMargin: customer.unit * 1.5
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.qtyText
                    color: Theme.muted
                    font.family: Theme.fontFamily
                    font.pixelSize: customer.unit
                }
                Text {
                    id: sumText
                    anchors.right: parent.right
                    anchors.rightMargin: customer.unit * 0.6
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(implicitWidth, customer.unit * 6)
                    horizontalAlignment: Text.AlignRight
                    text: row.modelData.sumText
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: customer.unit * 1.1
                }
            }
        }
    }

    Item {
        id: totalBar
        visible: itemsPanel.visible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: customer.unit * 1.5
        height: customer.unit * 4.4
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t(customer.phase === "pay" ? "vfdPay" : "vfdTotal")
            color: Theme.muted
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: customer.unit * 1.6
        }
        Text {
            objectName: "customerTotal"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: customer.view.totalText || ""
            color: Theme.text
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: customer.unit * 3.4
        }
    }

    // --- after the sale ------------------------------------------------------------------------------
    Column {
        visible: customer.phase === "done"
        anchors.centerIn: parent
        width: parent.width * 0.8
        spacing: customer.unit
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("vfdThanks")
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: customer.unit * 2
        }
        Text {
            objectName: "customerPaid"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("vfdTotal") + "  " + (customer.view.totalText || "")
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: customer.unit * 1.6
        }
        Text {
            objectName: "customerChange"
            visible: !!customer.view.changeText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("vfdChange") + "  " + (customer.view.changeText || "")
            color: Theme.brandText
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: customer.unit * 3.2
        }
    }
}
