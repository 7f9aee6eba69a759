import QtQuick

// The sale screen's frame: the top bar with the cashier and the way out. The cart joins with selling.
Item {
    id: sale

    required property QtObject app

    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.topbar

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: sale.app.cashierName
            color: Theme.topbarText
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        KButton {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            role: "topbar"
            text: Tr.t("exit")
            onClicked: sale.app.onLogout()
        }
    }
}
