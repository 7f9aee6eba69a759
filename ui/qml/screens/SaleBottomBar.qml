import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The bottom bar: the totals, the function keys, the price tier and the pay button.
Rectangle {
    id: bottomBar
    objectName: "bottombar"

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen

    height: Theme.payButtonHeight + 28
    color: Theme.surface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.tinted ? 4 : 1
        color: Theme.tinted ? Theme.tier : Theme.border
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        KButton {
            objectName: "quickButton"
            text: Tr.t("quickItem") + "  F2"
            onClicked: bottomBar.screen.sale.functionKey(Qt.Key_F2)
        }
        KButton {
            objectName: "universalButton"
            text: Tr.t("universalItem") + "  F3"
            onClicked: bottomBar.screen.sale.functionKey(Qt.Key_F3)
        }
        KButton {
            objectName: "holdButton"
            text: Tr.t(bottomBar.screen.hasLines ? "hold" : "held") + "  F4"
            onClicked: bottomBar.screen.sale.functionKey(Qt.Key_F4)
            Rectangle {
                visible: bottomBar.screen.heldCount > 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: -6
                width: Math.max(22, heldBadge.implicitWidth + 10)
                height: 22
                radius: 11
                color: Theme.accent
                Text {
                    id: heldBadge
                    anchors.centerIn: parent
                    text: bottomBar.screen.heldCount
                    color: Theme.onAccent
                    font.pixelSize: Theme.fsHint
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Row {
                anchors.right: parent.right
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("total") + " · " + Tr.t("positions", { n: bottomBar.screen.cart ? bottomBar.screen.cart.count : 0 }) + " ·"
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    objectName: "tierTag"
                    anchors.verticalCenter: parent.verticalCenter
                    width: tierTagText.implicitWidth + (Theme.tinted ? 14 : 0)
                    height: 22
                    radius: 4
                    color: Theme.tinted ? Theme.tier : "transparent"
                    Text {
                        id: tierTagText
                        anchors.centerIn: parent
                        text: bottomBar.screen.sale ? bottomBar.screen.sale.tier.activeName : ""
                        color: Theme.tinted ? "white" : Theme.muted
                        font.pixelSize: Theme.fsLabel
                        font.weight: Theme.tinted ? Font.Bold : Font.Normal
                        font.family: Theme.fontFamily
                    }
                }
            }
            Text {
                objectName: "totalAmount"
                anchors.right: parent.right
                text: bottomBar.screen.cards ? bottomBar.screen.cards.toPayText : ""
                color: Theme.tinted ? Theme.tierText : Theme.text
                font.pixelSize: Theme.fsDisplay
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
        }
        KButton {
            objectName: "payButton"
            role: "pay"
            large: true
            implicitWidth: Theme.payButtonWidth
            implicitHeight: Theme.payButtonHeight
            enabled: bottomBar.screen.hasLines
            text: Tr.t("pay") + "  F12"
            onClicked: bottomBar.screen.sale.pay()
        }
    }
}
