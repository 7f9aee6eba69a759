import QtQuick

// Choosing a cashier. This first build lists the cashiers; PIN entry joins with the login.
Item {
    id: login

    required property QtObject app

    CardBackdrop { anchors.fill: parent }

    ExitButton {
        app: login.app
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
    }

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        Rectangle {
            visible: login.app.demo
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            height: 28
            radius: 6
            color: "black"
            Text {
                anchors.centerIn: parent
                text: "DEMO"
                color: Theme.demoTag
                font.bold: true
                font.pixelSize: Theme.fsHint
                font.family: Theme.fontFamily
            }
        }
        LangSwitch { app: login.app }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 460
        height: body.implicitHeight + 64
        radius: 16
        color: Theme.surface

        Column {
            id: body
            anchors.fill: parent
            anchors.margins: 32
            spacing: 12

            Row {
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    radius: 5
                    color: login.app.online ? Theme.netOn : Theme.netOff
                }
                Text {
                    text: Tr.t(login.app.online ? "online" : "offline")
                    color: Theme.muted
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }
            Text {
                width: parent.width
                text: Tr.t("chooseCashier")
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                width: parent.width
                visible: login.app.cashierList.length === 0
                wrapMode: Text.Wrap
                text: Tr.t("noCashiers")
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Repeater {
                model: login.app.cashierList
                delegate: KButton {
                    required property var modelData
                    width: body.width
                    text: modelData.name
                }
            }
            KButton {
                visible: login.app.cashierList.length === 0
                width: parent.width
                text: Tr.t("refreshNow")
                onClicked: login.app.refreshCashierList()
            }
            KButton {
                visible: login.app.demo
                width: parent.width
                text: Tr.t("demoExit")
                onClicked: login.app.leaveDemo()
            }
        }
    }
}
