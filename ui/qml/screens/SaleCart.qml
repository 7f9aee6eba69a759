pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The cart: its column heads, the lines and the last sale's banner.
Rectangle {
    id: cartArea

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen

    anchors.margins: 12
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    readonly property int colNo: 48
    readonly property int colQty: 190
    readonly property int colPrice: 150
    readonly property int colSum: 150
    readonly property int colRemove: 56

    Rectangle {
        id: cartHead
        visible: cartArea.screen.hasLines
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 1
        height: 40
        radius: Theme.radius
        color: Theme.surface2
        Row {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            HeadCell { width: cartArea.colNo; text: Tr.t("colNo") }
            HeadCell { width: parent.width - cartArea.colNo - cartArea.colQty - cartArea.colPrice - cartArea.colSum - cartArea.colRemove; text: Tr.t("colName") }
            HeadCell { width: cartArea.colQty; text: Tr.t("colQty"); horizontalAlignment: Text.AlignHCenter }
            HeadCell { width: cartArea.colPrice; text: Tr.t("colPrice"); horizontalAlignment: Text.AlignRight }
            HeadCell { width: cartArea.colSum; text: Tr.t("colSum"); horizontalAlignment: Text.AlignRight }
        }
    }

    ListView {
        id: cartList
        objectName: "cartList"
        anchors.top: cartHead.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        visible: cartArea.screen.hasLines
        clip: true
        model: cartArea.screen.cart
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        delegate: CartRow {
            width: cartList.width
            sale: cartArea.screen.sale
            colNo: cartArea.colNo
            colQty: cartArea.colQty
            colPrice: cartArea.colPrice
            colSum: cartArea.colSum
            colRemove: cartArea.colRemove
            mayDelete: cartArea.screen.sale !== null && cartArea.screen.sale.lines.mayDelete
        }
        Connections {
            target: cartArea.screen.cart
            function onScrollToRow(row) { cartList.positionViewAtIndex(row, ListView.Contain); }
        }
    }

    Column {
        objectName: "emptyCart"
        visible: !cartArea.screen.hasLines
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t("emptyTitle")
            color: Theme.text
            font.pixelSize: Theme.fsTitle
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t("emptyHint")
            color: Theme.muted
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t("emptyTip", { tier: cartArea.screen.sale ? cartArea.screen.sale.tier.activeName : "" })
            color: Theme.tinted ? Theme.tierText : Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
    }

    // The tier's frame over the cart's edge.
    Rectangle {
        anchors.fill: parent
        visible: Theme.tinted
        color: "transparent"
        radius: Theme.radius
        border.width: 4
        border.color: Theme.tier
    }

    // The last sale, over the bottom edge of the cart until lines are added again.
    Rectangle {
        objectName: "lastSaleBanner"
        visible: cartArea.screen.sale !== null && cartArea.screen.sale.lastSale.visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        width: bannerRow.implicitWidth + 36
        height: 52
        radius: Theme.radius
        color: Theme.okBanner
        border.color: Theme.okBorder
        Row {
            id: bannerRow
            anchors.centerIn: parent
            spacing: 16
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: cartArea.screen.sale ? Tr.t("lastSale", { no: cartArea.screen.sale.lastSale.receiptNo, sum: cartArea.screen.sale.lastSale.totalText }) : ""
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Text {
                visible: cartArea.screen.sale !== null && cartArea.screen.sale.lastSale.hadCash
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("change") + " " + (cartArea.screen.sale ? cartArea.screen.sale.lastSale.changeText : "")
                color: Theme.payText
                font.pixelSize: Theme.fsBody
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
        }
    }

    component HeadCell: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: Theme.muted
        font.pixelSize: Theme.fsHint
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        elide: Text.ElideRight
    }
}
