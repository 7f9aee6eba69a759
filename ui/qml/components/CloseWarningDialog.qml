import QtQuick
import Kassa.Ui

// Shown when a window close was refused because sales are held.
Item {
    id: dialog

    required property ApplicationRoot app

    visible: app.closing.warning > 0
    focus: visible

    Rectangle {
        anchors.fill: parent
        color: Theme.overlay
        MouseArea { anchors.fill: parent; onClicked: dialog.app.closing.dismiss() }
    }

    Rectangle {
        objectName: "closeWarning"
        anchors.centerIn: parent
        width: 480
        height: body.implicitHeight + 48
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border

        Column {
            id: body
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            Text {
                width: parent.width
                text: Tr.t("heldWarnTitle")
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                width: parent.width
                text: Tr.t("heldWarnClose", { n: dialog.app.closing.warning })
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                KButton {
                    objectName: "stay"
                    text: Tr.t("stay")
                    onClicked: dialog.app.closing.dismiss()
                }
                KButton {
                    objectName: "closeAnyway"
                    role: "danger"
                    text: Tr.t("closeAnyway")
                    onClicked: dialog.app.closing.quit()
                }
            }
        }
    }

    Keys.onEscapePressed: app.closing.dismiss()
}
