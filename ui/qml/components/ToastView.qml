pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The toast stack, newest at the bottom, narrow enough for the top bar's free middle. A toast without an action lets clicks through to the
// screen beneath; the action button runs its action without taking the focus.
Column {
    id: stack

    property real maxWidth: Theme.toastMaxWidth
    // How many of the newest toasts show at once: a stack taller than its place would cover what lies
    // under it (the top bar's lane has room for one).
    property int shown: 3
    spacing: 8
    Accessible.role: Accessible.AlertMessage

    Repeater {
        id: toasts
        model: Toasts
        delegate: Rectangle {
            id: toast
            required property int index
            required property double toastId
            required property string text
            required property string kind
            required property string actionLabel

            objectName: "toast"
            visible: index >= toasts.count - stack.shown
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(row.implicitWidth + 36, stack.maxWidth)
            height: row.implicitHeight + 24
            radius: Theme.radius
            color: kind === "error" ? Theme.dangerFill : kind === "ok" ? Theme.payFill : Theme.toastBg

            opacity: 0
            property real rise: 12
            transform: Translate { y: toast.rise }
            Component.onCompleted: { opacity = 1; rise = 0; }
            Behavior on opacity { NumberAnimation { duration: Theme.toastRiseMs } }
            Behavior on rise { NumberAnimation { duration: Theme.toastRiseMs; easing.type: Easing.OutCubic } }

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 16
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, stack.maxWidth - 36 - (toastAction.visible ? toastAction.width + row.spacing : 0))
                    wrapMode: Text.Wrap
                    text: toast.text
                    color: "white"
                    font.pixelSize: Theme.fsBody
                    font.bold: true
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    id: toastAction
                    objectName: "toastAction"
                    visible: toast.actionLabel !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: actionText.implicitWidth + 24
                    height: 36
                    radius: 8
                    color: actionArea.pressed ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.18)
                    Text {
                        id: actionText
                        anchors.centerIn: parent
                        text: toast.actionLabel
                        color: "white"
                        font.pixelSize: Theme.fsLabel
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                    MouseArea {
                        id: actionArea
                        anchors.fill: parent
                        enabled: toast.actionLabel !== ""
                        onClicked: Toasts.runAction(toast.toastId)
                    }
                }
            }
        }
    }
}
