import QtQuick
import Kassa.Ui

// The first start needs the server once; until it answers, only a restart can help.
Item {
    id: card

    required property ApplicationRoot app

    Rectangle {
        anchors.centerIn: parent
        width: 460
        height: body.implicitHeight + 64
        radius: 16
        color: Theme.surface
        border.color: Theme.border

        Column {
            id: body
            anchors.fill: parent
            anchors.margins: 32
            spacing: 14

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("noServerTitle")
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("noServerHint")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            KButton {
                objectName: "retry"
                width: parent.width
                role: "primary"
                text: Tr.t("retry")
                onClicked: card.app.retry()
            }
        }
    }
}
