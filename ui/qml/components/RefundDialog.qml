import QtQuick
import Kassa.Ui

// Loaded components are not bound to this file (pragma ComponentBehavior): Qt 6.4's Loader makes
// its item in a context of its own, which a bound component refuses. The linter then cannot follow
// this file's ids into them.
// qmllint disable unqualified

// The refund of one receipt: per line what is left, the quantity going back with − and + (the number
// toggles between 0 and everything left), the whole receipt at once, how the money goes back, and the
// footer with the total or the method's limit. `refund` is the refund dialog model; every rule is
// there, this only draws it.
ModalDialog {
    id: dialog

    required property RefundDialogModel refund
    signal confirm()

    title: Tr.t("refundTitle", { no: refund.receiptNo })
    dialogWidth: 860
    closable: !refund.busy && refund.stage === ""
    // The card part goes back through its terminal (or by hand on it): the terminal view takes over.
    readonly property bool manual: refund.stage === "terminal"
    property TerminalRefundFlow terminalFlow: null

    // The methods as choices. Untyped: the linter of this Qt version gives a string list no map().
    function choices(methods) {
        return methods.map(function (m) { return { value: m, label: Tr.t(m) }; });
    }

    Text {
        objectName: "refundApprover"
        visible: dialog.refund.approverName !== ""
        text: Tr.t("refundApproved", { name: dialog.refund.approverName })
        color: Theme.brandText
        font.pixelSize: Theme.fsLabel
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }

    Item {
        visible: !dialog.manual
        width: parent.width
        height: wholeButton.height
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("refundMethod")
            color: Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
        KButton {
            id: wholeButton
            objectName: "refundWhole"
            anchors.right: parent.right
            text: Tr.t("refundWhole")
            highlighted: dialog.refund.wholeSelected
            onClicked: dialog.refund.whole()
        }
    }

    SegmentedChoice {
        objectName: "refundMethods"
        visible: !dialog.manual
        name: "refundMethod"
        width: Math.min(parent.width, 150 * Math.max(1, dialog.refund.methods.length))
        options: dialog.choices(dialog.refund.methods)
        current: dialog.refund.method
        onChosen: function (value) { dialog.refund.method = value; }
    }

    Rectangle {
        visible: !dialog.manual
        width: parent.width
        height: lines.implicitHeight
        radius: Theme.radius
        color: Theme.field
        border.color: Theme.border
        Column {
            id: lines
            width: parent.width
            Repeater {
                model: dialog.refund
                delegate: Item {
                    id: line
                    required property int index
                    required property int no
                    required property string name
                    required property string qtyPrice
                    required property double already
                    required property string alreadyText
                    required property string qtyText
                    required property string amountText
                    required property bool done
                    required property bool canMinus
                    required property bool canPlus

                    objectName: "refundLine_" + index
                    width: lines.width
                    height: Math.max(texts.implicitHeight, 56) + 16

                    Rectangle {
                        visible: line.index > 0
                        width: parent.width
                        height: 1
                        color: Theme.rowLine
                    }
                    Text {
                        id: noText
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        text: line.no
                        color: Theme.muted
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                    Column {
                        id: texts
                        anchors.left: noText.right
                        anchors.right: control.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: line.name
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            width: parent.width
                            text: line.qtyPrice + (line.already > 0 ? " · " + Tr.t("refundAlready", { n: line.alreadyText }) : "")
                            elide: Text.ElideRight
                            color: Theme.muted
                            font.pixelSize: Theme.fsHint
                            font.family: Theme.fontFamily
                        }
                    }
                    Row {
                        id: control
                        anchors.right: amount.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            visible: line.done
                            width: 228
                            horizontalAlignment: Text.AlignHCenter
                            text: Tr.t("refundDone")
                            color: Theme.payText
                            font.pixelSize: Theme.fsLabel
                            font.family: Theme.fontFamily
                        }
                        KButton {
                            objectName: "refundMinus_" + line.index
                            visible: !line.done
                            width: 56
                            text: "−"
                            enabled: line.canMinus && !dialog.refund.busy
                            onClicked: dialog.refund.minus(line.index)
                        }
                        // Wide enough for a weight to the gram ("0,750").
                        KButton {
                            objectName: "refundQty_" + line.index
                            visible: !line.done
                            width: 104
                            text: line.qtyText
                            enabled: !dialog.refund.busy
                            onClicked: dialog.refund.toggle(line.index)
                        }
                        KButton {
                            objectName: "refundPlus_" + line.index
                            visible: !line.done
                            width: 56
                            text: "+"
                            enabled: line.canPlus && !dialog.refund.busy
                            onClicked: dialog.refund.plus(line.index)
                        }
                    }
                    Text {
                        id: amount
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 120
                        horizontalAlignment: Text.AlignRight
                        text: line.amountText
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }

    // On a discounted receipt the lines keep their prices: the discount's share shows under them, so
    // the sum to refund reads as the receipt did.
    Text {
        objectName: "refundDiscount"
        visible: !dialog.manual && dialog.refund.discountText !== ""
        width: parent.width
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        text: Tr.t("subtotal") + " " + dialog.refund.goodsText + " · "
              + Tr.t("cardDiscount", { p: dialog.refund.discountPercent }) + " " + dialog.refund.discountText
        color: Theme.muted
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }

    Loader {
        objectName: "refundTerminal"
        active: dialog.manual && dialog.terminalFlow !== null
        visible: active
        width: parent.width
        sourceComponent: TerminalView {
            flow: dialog.terminalFlow
            refund: true
        }
    }

    Text {
        objectName: "refundError"
        visible: dialog.refund.error !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: Tr.t("storeFailed", { msg: dialog.refund.error })
        color: Theme.danger
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }

    footer: [
        // Over a method's limit the text is long: it wraps within the footer's room left of the buttons
        // rather than start outside the dialog.
        Text {
            objectName: "refundFooter"
            visible: !dialog.manual
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, dialog.dialogWidth - 44 - 16 - refundCancel.width - refundDo.width - 30)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            horizontalAlignment: Text.AlignRight
            text: (dialog.refund.over ? Tr.t("refundOver", { sum: dialog.refund.refundableText }) : Tr.t("refundSum"))
                  + " " + dialog.refund.totalText
            color: dialog.refund.over ? Theme.danger : Theme.text
            font.pixelSize: Theme.fsBody
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        },
        Item { width: 16; height: 1 },
        KButton {
            id: refundCancel
            objectName: "refundCancel"
            visible: !dialog.manual
            text: Tr.t("cancel")
            enabled: !dialog.refund.busy
            onClicked: dialog.requestClose()
        },
        KButton {
            id: refundDo
            objectName: "refundDo"
            visible: !dialog.manual
            role: "danger"
            text: Tr.t("refundDo")
            enabled: dialog.refund.canConfirm
            onClicked: dialog.confirm()
        }
    ]
}
