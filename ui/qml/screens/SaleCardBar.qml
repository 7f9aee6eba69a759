import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The card bar: the customer card applied to the sale, its balance and the bonus switch.
Rectangle {
    id: cardBar
    objectName: "cardBar"

    required property Item screen

    visible: screen.cards !== null && screen.cards.barVisible
    height: visible ? 52 : 0
    color: Theme.surface2

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Row {
            visible: screen.cards !== null && screen.cards.hasCard
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: screen.cards ? Tr.t(screen.cards.cardIsCashback ? "cardCashback" : "cardDiscount", { p: screen.cards.percentText }) : ""
                color: Theme.text
                font.pixelSize: Theme.fsLabel
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: screen.cards ? screen.cards.holder : ""
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: screen.cards && screen.cards.discountText !== "" ? "−" + screen.cards.discountText : ""
                color: Theme.payText
                font.pixelSize: Theme.fsLabel
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.cards !== null && screen.cards.cardIsCashback
                text: screen.cards ? Tr.t("bonusBalance", { sum: screen.cards.balanceText }) : ""
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Switch {
                objectName: "useBonus"
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.cards !== null && screen.cards.bonusOffered
                focusPolicy: Qt.NoFocus
                checked: screen.cards !== null && screen.cards.useBonus
                text: screen.cards ? Tr.t("useBonus", { sum: screen.cards.bonusOfferText }) : ""
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
                onToggled: screen.cards.useBonus = checked
            }
            KButton {
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 34
                text: "✕"
                Accessible.name: Tr.t("cardRemove")
                onClicked: screen.cards.removeCard()
            }
        }
        Row {
            visible: screen.cards !== null && screen.cards.hasSeller
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: screen.cards ? Tr.t("sellerSet", { name: screen.cards.sellerName }) : ""
                color: Theme.text
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            KButton {
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 34
                text: "✕"
                Accessible.name: Tr.t("cardRemove")
                onClicked: screen.cards.removeSeller()
            }
        }
    }
}
