import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The card bar: the customer card applied to the sale, its balance and the bonus switch.
Rectangle {
    id: cardBar
    objectName: "cardBar"

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen

    visible: screen.cards !== null && screen.cards.barVisible
    height: visible ? 52 : 0
    color: Theme.surface2

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Row {
            visible: cardBar.screen.cards !== null && cardBar.screen.cards.hasCard
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: cardBar.screen.cards ? Tr.t(cardBar.screen.cards.cardIsCashback ? "cardCashback" : "cardDiscount", { p: cardBar.screen.cards.percentText }) : ""
                color: Theme.text
                font.pixelSize: Theme.fsLabel
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: cardBar.screen.cards ? cardBar.screen.cards.holder : ""
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: cardBar.screen.cards && cardBar.screen.cards.discountText !== "" ? "−" + cardBar.screen.cards.discountText : ""
                color: Theme.payText
                font.pixelSize: Theme.fsLabel
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: cardBar.screen.cards !== null && cardBar.screen.cards.cardIsCashback
                text: cardBar.screen.cards ? Tr.t("bonusBalance", { sum: cardBar.screen.cards.balanceText }) : ""
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            // Drawn in the theme's colours: the control style's own text and track vanish on the dark
            // theme, and its "on" is a grey.
            Switch {
                id: bonusSwitch
                objectName: "useBonus"
                anchors.verticalCenter: parent.verticalCenter
                visible: cardBar.screen.cards !== null && cardBar.screen.cards.bonusOffered
                focusPolicy: Qt.NoFocus
                checked: cardBar.screen.cards !== null && cardBar.screen.cards.useBonus
                text: cardBar.screen.cards ? Tr.t("useBonus", { sum: cardBar.screen.cards.bonusOfferText }) : ""
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
                onToggled: cardBar.screen.cards.useBonus = checked
                indicator: Rectangle {
                    objectName: "useBonusTrack"
                    implicitWidth: Theme.switchWidth
                    implicitHeight: Theme.switchHeight
                    x: bonusSwitch.leftPadding // qmllint disable deferred-property-id
                    y: (bonusSwitch.height - height) / 2 // qmllint disable deferred-property-id
                    radius: height / 2
                    color: bonusSwitch.checked ? Theme.brand : Theme.dashed // qmllint disable deferred-property-id
                    Rectangle {
                        width: Theme.switchKnob
                        height: Theme.switchKnob
                        radius: width / 2
                        anchors.verticalCenter: parent.verticalCenter
                        x: bonusSwitch.checked ? parent.width - width - 3 : 3 // qmllint disable deferred-property-id
                        color: "white"
                    }
                }
                contentItem: Text {
                    objectName: "useBonusText"
                    leftPadding: Theme.switchWidth + 8
                    text: bonusSwitch.text // qmllint disable deferred-property-id
                    font: bonusSwitch.font // qmllint disable deferred-property-id
                    color: Theme.text
                    verticalAlignment: Text.AlignVCenter
                }
            }
            KButton {
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 34
                text: "✕"
                Accessible.name: Tr.t("cardRemove")
                onClicked: cardBar.screen.cards.removeCard()
            }
        }
        Row {
            visible: cardBar.screen.cards !== null && cardBar.screen.cards.hasSeller
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: cardBar.screen.cards ? Tr.t("sellerSet", { name: cardBar.screen.cards.sellerName }) : ""
                color: Theme.text
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            KButton {
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 34
                text: "✕"
                Accessible.name: Tr.t("cardRemove")
                onClicked: cardBar.screen.cards.removeSeller()
            }
        }
    }
}
