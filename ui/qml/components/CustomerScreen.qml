pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import Kassa.Ui

// The customer display on a second monitor: the sale screen's two lines, large enough to read from a
// metre away, under the shop's name, in the till's theme. On the till's own monitor (an installer
// trying it out) it opens as a plain window beside the till instead of covering it.
Window {
    id: customer

    required property ApplicationRoot app
    // The name of the main window's monitor.
    property string tillScreen

    readonly property var frame: app.display.frame
    readonly property var target: {
        const screens = Qt.application.screens;
        for (let i = 0; i < screens.length; ++i)
            if (screens[i].name === app.display.screenName)
                return screens[i];
        return null;
    }
    readonly property bool beside: target !== null && target.name === tillScreen
    // No sale, or a sale screen with an empty cart: the shop greets.
    readonly property bool idle: !frame.l1 && !frame.l2 || frame.lamp === "off"

    objectName: "customerScreen"
    title: app.shopName
    color: Theme.bg
    transientParent: null
    // Never takes the keyboard: the scanner types into the till's window.
    flags: Qt.Window | Qt.WindowDoesNotAcceptFocus | (beside ? 0 : Qt.FramelessWindowHint)
    screen: target
    width: 800
    height: 480
    // A chosen monitor that is not connected shows nothing rather than covering the till.
    // One property says whether and how it shows. The window is made hidden and shown once complete:
    // Qt takes a window made with a visibility but not `visible` for a conflict.
    property bool complete: false
    readonly property bool shown: complete && app.display.screenOn && target !== null
    visibility: !shown ? Window.Hidden : beside ? Window.Windowed : Window.FullScreen
    Component.onCompleted: complete = true

    // The lines come laid out to the display's width with spaces, as a pole shows them: a fixed-pitch
    // face keeps their columns, sized so the longest fills the panel.
    readonly property int columns: Math.max(20, (frame.l1 || "").length, (frame.l2 || "").length)
    component FrameLine: Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        color: Theme.text
        font: lineFont.font
    }

    TextMetrics {
        id: lineFont
        font.family: "DejaVu Sans Mono"
        font.weight: Font.Bold
        font.pixelSize: Math.max(20, Math.min(customer.height * 0.13, customer.width * 0.8 / (customer.columns * 0.61)))
        text: "0"
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.bg
    }

    Column {
        anchors.centerIn: parent
        width: parent.width * 0.86
        spacing: lineFont.height * 0.5

        Text {
            objectName: "customerShop"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: customer.app.shopName
            elide: Text.ElideRight
            color: customer.idle ? Theme.brandText : Theme.muted
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: customer.idle ? lineFont.font.pixelSize * 1.2 : lineFont.font.pixelSize * 0.55
        }
        Rectangle {
            width: parent.width
            height: lines.height + lineFont.height
            radius: Theme.radius * 2
            color: Theme.surface
            border.color: Theme.border
            visible: !customer.idle
            Column {
                id: lines
                anchors.centerIn: parent
                width: parent.width - lineFont.height * 1.4
                FrameLine { objectName: "customerLine1"; text: customer.frame.l1 || "" }
                FrameLine { objectName: "customerLine2"; text: customer.frame.l2 || "" }
            }
        }
        Text {
            width: parent.width
            visible: customer.idle
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("vfdWelcome")
            color: Theme.text
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: lineFont.font.pixelSize
        }
    }
}
