import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// One cart line: number, name with its unit, − quantity +, price, sum and the remove button. The
// line most recently added or stepped is highlighted.
Rectangle {
    id: row

    required property int index
    required property string key
    required property int number
    required property string name
    required property string unit
    required property string qtyText
    required property string priceText
    required property string sumText
    required property bool priceManual
    required property bool universal
    required property bool selected
    required property bool canDecrease
    property SaleScreenModel sale
    property bool mayDelete: false
    property int colNo
    property int colQty
    property int colPrice
    property int colSum
    property int colRemove

    objectName: "cartRow" + index
    height: 60
    color: selected ? Theme.rowLast : "transparent"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.rowLine
    }

    component CellButton: Button {
        id: cell
        focusPolicy: Qt.NoFocus
        font.family: Theme.fontFamily
        // The toolkit's own button text is dark on every theme: the glyphs take the theme's text colour.
        contentItem: Text {
            text: cell.text
            font: cell.font
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radius
            color: cell.down ? Theme.brandSoft : cell.hovered ? Theme.surface2 : "transparent"
            border.color: cell.hovered ? Theme.border : "transparent"
        }
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10

        Text {
            width: row.colNo
            anchors.verticalCenter: parent.verticalCenter
            text: row.number
            color: Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
        Column {
            width: parent.width - row.colNo - row.colQty - row.colPrice - row.colSum - row.colRemove
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width - 8
                text: row.name
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Text {
                text: row.universal ? Tr.t("universal") : row.unit
                color: Theme.muted
                font.pixelSize: Theme.fsHint
                font.family: Theme.fontFamily
            }
        }
        Row {
            width: row.colQty
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            CellButton {
                objectName: "minus"
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: Theme.fsTitle
                opacity: enabled ? 1 : Theme.disabledOpacity
                text: "−"
                enabled: row.canDecrease
                Accessible.name: Tr.t("qtyMinus", { name: row.name })
                onClicked: row.sale.cart.stepQty(row.key, -1)
            }
            CellButton {
                objectName: "qty"
                width: row.colQty - 2 * 44 - 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.qtyText
                font.pixelSize: Theme.fsBody
                font.weight: Font.DemiBold
                Accessible.name: Tr.t("qtyTitle", { name: row.name })
                onClicked: row.sale.lines.openQty(row.key)
            }
            CellButton {
                objectName: "plus"
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: Theme.fsTitle
                text: "+"
                Accessible.name: Tr.t("qtyPlus", { name: row.name })
                onClicked: row.sale.cart.stepQty(row.key, 1)
            }
        }
        CellButton {
            objectName: "price"
            width: row.colPrice
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Text {
                text: row.priceText
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                color: row.priceManual ? Theme.warnText : Theme.text
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            ToolTip.visible: row.priceManual && hovered
            ToolTip.text: Tr.t("manualPrice")
            onClicked: row.sale.lines.openPrice(row.key)
        }
        Text {
            width: row.colSum
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: row.sumText
            color: Theme.text
            font.pixelSize: Theme.fsBody
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
        Item {
            width: row.colRemove
            height: parent.height
            CellButton {
                objectName: "remove"
                anchors.centerIn: parent
                width: 40
                height: 40
                text: "✕"
                enabled: row.mayDelete
                opacity: enabled ? 1 : Theme.disabledOpacity
                ToolTip.visible: hovered
                ToolTip.text: Tr.t(row.mayDelete ? "delete" : "denyDelete")
                onClicked: row.sale.lines.removeLine(row.key)
            }
        }
    }
}
