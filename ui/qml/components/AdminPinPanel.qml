pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The administrator PIN entry: a padlock, the dots of the digits typed, the refusal and a keypad.
// The check runs on OK or when 6 digits are typed, never with fewer than 4 (PinEntryLogic).
Column {
    id: root
    objectName: "adminPinPanel"

    // Shown under the title when the PIN confirms something particular.
    property string hint
    signal submitted(string digits)
    // The check's answer: empty when accepted, else the refusal to show (the digits are cleared).
    function finish(message) { pin.finish(message); }
    function reset() { pin.reset(); }

    spacing: 12

    PinEntryLogic {
        id: pin
        onSubmitted: digits => root.submitted(digits)
    }

    // A padlock drawn in the theme's colours: the interface font has no glyph for it.
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
        Rectangle {
            anchors.fill: parent
            radius: 28
            color: Theme.brandSoft
        }
        Rectangle {
            x: 19; y: 12; width: 18; height: 20
            radius: 9
            color: "transparent"
            border.width: 3
            border.color: Theme.brand
        }
        Rectangle {
            x: 15; y: 24; width: 26; height: 20
            radius: 4
            color: Theme.brand
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("drawerPinTitle")
        color: Theme.text
        font.pixelSize: Theme.fsTitle
        font.bold: true
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "adminPinHint"
        visible: root.hint !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.hint
        color: Theme.muted
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }
    Row {
        objectName: "adminPinDots"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14
        Repeater {
            model: Math.max(4, pin.digits.length)
            delegate: Rectangle {
                required property int index
                width: 16
                height: 16
                radius: 8
                color: index < pin.digits.length ? Theme.brand : "transparent"
                border.width: 2
                border.color: index < pin.digits.length ? Theme.brand : Theme.dashed
            }
        }
    }
    Text {
        objectName: "adminPinError"
        width: parent.width
        height: Math.max(implicitHeight, 20)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: pin.error
        color: Theme.danger
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }
    NumericKeypad {
        objectName: "adminPinKeypad"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 340)
        visible: root.visible
        value: pin.digits
        allowDecimal: false
        keepZeros: true
        scannerGuard: false
        hasOk: true
        okLabel: Tr.t("ok")
        busy: pin.busy
        onChange: text => pin.change(text)
        onOk: pin.submit()
    }
}
