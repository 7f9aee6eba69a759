import QtQuick
import Kassa.Ui

// The logo and "Загрузка…" while the store opens; the store's own message when it cannot be used.
Item {
    id: boot

    required property ApplicationRoot app

    Column {
        anchors.centerIn: parent
        spacing: 16
        width: Math.min(parent.width - 80, 640)

        Logo {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: boot.app.startError === ""
            text: Tr.t("loading")
            color: Theme.muted
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "startError"
            width: parent.width
            visible: boot.app.startError !== ""
            text: boot.app.startError
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.danger
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: boot.app.startError !== ""
            spacing: 12
            KButton { text: Tr.t("retry"); role: "primary"; onClicked: boot.app.retry() }
            KButton { text: Tr.t("exitApp"); onClicked: boot.app.closing.quit() }
        }
    }
}
