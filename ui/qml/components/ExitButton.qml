import QtQuick
import Kassa.Ui

// "Выйти из приложения" that asks first, naming the held sales that will wait for the next start.
Item {
    id: exit

    required property ApplicationRoot app
    property int held: -1 // -1: the plain button; otherwise the confirmation with that count

    implicitWidth: held < 0 ? plain.implicitWidth : confirm.implicitWidth
    implicitHeight: held < 0 ? plain.implicitHeight : confirm.implicitHeight

    KButton {
        id: plain
        objectName: "exitApp"
        visible: exit.held < 0
        role: "topbar"
        text: Tr.t("exitApp")
        onClicked: exit.held = exit.app.closing.countHeld()
    }

    Rectangle {
        id: confirm
        visible: exit.held >= 0
        implicitWidth: confirmRow.implicitWidth + 24
        implicitHeight: confirmRow.implicitHeight + 16
        radius: Theme.radius
        color: Theme.topbarHover
        border.color: Theme.topbarLine

        Row {
            id: confirmRow
            anchors.centerIn: parent
            spacing: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 360)
                wrapMode: Text.Wrap
                color: Theme.topbarText
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
                text: exit.held > 0 ? "⚠ " + Tr.t("heldWarnExit", { n: exit.held }) : Tr.t("exitAppConfirm")
            }
            KButton {
                objectName: "exitNo"
                role: "topbar"
                text: Tr.t("no")
                onClicked: exit.held = -1
            }
            KButton {
                objectName: "exitYes"
                role: "primary"
                text: Tr.t("yes")
                onClicked: exit.app.closing.quit()
            }
        }
    }
}
