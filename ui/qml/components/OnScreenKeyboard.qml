pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The on-screen keyboard fixed to the bottom of the window. Its keys never take the focus from the
// field being typed into; its height is 0 while closed, so the application area above it shrinks
// and grows with it.
Rectangle {
    id: osk

    readonly property int openHeight: column.implicitHeight + 20
    // The keys are made the first time the keyboard opens and kept: a till without a touch screen
    // never pays for fifty keys at start.
    property bool keysMade: false
    readonly property bool opened: Keyboard.open
    onOpenedChanged: if (opened) keysMade = true
    Component.onCompleted: keysMade = opened

    height: Keyboard.open ? openHeight : 0
    visible: height > 0
    clip: true
    color: Theme.vkbBg
    Behavior on height { NumberAnimation { duration: Theme.keyboardSlideMs; easing.type: Easing.OutCubic } }

    // Presses on the keyboard's background stay here too.
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Theme.keyboardGap

        Repeater {
            model: osk.keysMade ? Keyboard.rows : []
            delegate: Row {
                id: keyRow
                required property var modelData
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.keyboardGap

                Repeater {
                    model: keyRow.modelData
                    delegate: Rectangle {
                        id: keyCap
                        required property var modelData
                        readonly property string kind: modelData.kind
                        readonly property bool lit: (kind === "shift" && Keyboard.shift)
                                                    || (kind === "layout" && modelData.id === "layout:" + Keyboard.layout)
                        objectName: "vkb_" + modelData.id
                        width: kind === "space" ? Math.min(Theme.keyboardSpaceMaxWidth, osk.width * 0.3)
                             : kind === "char" ? Math.min(Theme.keyboardKeyMaxWidth, (osk.width - 40) / 13 - Theme.keyboardGap)
                             : Math.min(Theme.keyboardWideKeyMaxWidth, osk.width / 9)
                        height: Theme.keyboardKey
                        radius: 8
                        color: lit || area.pressed ? Theme.brandFill
                             : modelData.kazakh ? Theme.vkbKz : Theme.vkbKey
                        scale: area.pressed ? Theme.keyPressedScale : 1
                        Behavior on scale { NumberAnimation { duration: Theme.pressMs } }

                        Accessible.role: Accessible.Button
                        Accessible.name: kind === "back" ? Tr.t("backspace") : kind === "shift" ? Tr.t("shift")
                                       : label.text

                        Rectangle {
                            // The key's shadow line.
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.bottom
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            height: 2
                            color: Theme.vkbKeyShadow
                        }
                        Text {
                            id: label
                            anchors.centerIn: parent
                            text: {
                                switch (keyCap.kind) {
                                case "back": return "⌫";
                                case "shift": return "⇧";
                                case "enter": return Tr.t("enter");
                                case "space": return Tr.t("space");
                                case "clear": return Tr.t("clear");
                                case "hide": return "⌨ " + Tr.t("hide");
                                default: return keyCap.modelData.label;
                                }
                            }
                            color: keyCap.lit ? Theme.onBrand : Theme.text
                            font.pixelSize: keyCap.kind === "char" ? Theme.fsTitle : Theme.fsLabel
                            font.weight: keyCap.kind === "char" ? Font.Normal : Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        MouseArea {
                            id: area
                            anchors.fill: parent
                            onPressed: Keyboard.press(keyCap.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
