pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The receipts history: a day (or every unsent receipt) on the left, the chosen receipt on the right
// with its lines, payments, terminal lines and refunds, and the copy and refund buttons. `history` is
// the receipt history model; it holds every rule, this only draws it.
ModalDialog {
    id: dialog

    required property ReceiptHistoryModel history
    signal reprint()
    signal send()

    title: Tr.t("receipts")
    dialogWidth: 1000

    function terminalText(t) {
        if (!t || !t.name)
            return "";
        let s = t.name + (t.id ? " (ID " + t.id + ")" : "") + " · " + (t.qr ? "QR" : t.cardMask ? t.cardMask : Tr.t("card"));
        if (t.rrn)
            s += " · RRN " + t.rrn;
        if (t.manual && t.approvedByName)
            s += " · " + Tr.t("rTermApproved", { name: t.approvedByName });
        return s;
    }

    Item {
        width: parent.width
        height: Math.max(picker.height, headRight.height)
        z: 10
        DayPicker {
            id: picker
            objectName: "dayPicker"
            value: dialog.history.day
            today: dialog.history.today
            earliest: dialog.history.earliestDay
            marked: dialog.history.markedDays
            flagged: dialog.history.flaggedDays
            onChosen: function (day) { dialog.history.day = day; }
        }
        Text {
            objectName: "dayTotal"
            visible: !dialog.history.unsentOnly
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("dayTotal", { n: dialog.history.dayCount }) + ": " + dialog.history.dayTotalText
            color: Theme.text
            font.pixelSize: Theme.fsLabel
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
    }

    // The search, and the unsent filter with its send button beside it: one row each, so nothing in
    // either row has to squeeze past the calendar button in Kazakh.
    Item {
        width: parent.width
        height: Math.max(searchField.implicitHeight, headRight.height)
        Row {
            id: headRight
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            KButton {
                objectName: "onlyUnsent"
                visible: dialog.history.unsentCount > 0
                text: Tr.t("onlyUnsent", { n: dialog.history.unsentCount })
                highlighted: dialog.history.unsentOnly
                onClicked: dialog.history.unsentOnly = !dialog.history.unsentOnly
            }
            KButton {
                objectName: "sendPending"
                visible: dialog.history.unsentCount > 0
                enabled: !dialog.history.sending
                text: dialog.history.sending ? Tr.t("sending") : Tr.t("sendPending", { n: dialog.history.unsentCount })
                onClicked: dialog.send()
            }
        }
        KTextField {
            id: searchField
            objectName: "receiptSearch"
            anchors.left: parent.left
            anchors.right: headRight.width > 0 ? headRight.left : parent.right
            anchors.rightMargin: headRight.width > 0 ? 10 : 0
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: Tr.t("receiptSearch")
            text: dialog.history.search
            onTextEdited: dialog.history.search = text
        }
    }

    Item {
        width: parent.width
        height: Math.max(420, dialog.height - 330)

        Rectangle {
            id: listBox
            width: 380
            height: parent.height
            radius: Theme.radius
            color: Theme.field
            border.color: Theme.border
            Text {
                objectName: "noReceipts"
                visible: list.count === 0
                anchors.centerIn: parent
                text: Tr.t("noReceipts")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            ListView {
                id: list
                objectName: "receiptList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: dialog.history
                delegate: Rectangle {
                    id: entry
                    required property int index
                    required property string uuid
                    required property int receiptNo
                    required property string status
                    required property string totalText
                    required property string timeText
                    required property bool hasRefund
                    readonly property bool selected: uuid === dialog.history.selectedUuid
                    objectName: "receiptRow_" + index
                    width: ListView.view.width
                    height: Math.max(62, entryTexts.implicitHeight + 16)
                    color: selected ? Theme.brandSoft : status === "pending" ? Theme.warnSoft
                         : status === "error" ? Theme.dangerSoft : "transparent"
                    Rectangle {
                        visible: entry.selected
                        width: 3
                        height: parent.height
                        color: Theme.brand
                    }
                    Column {
                        id: entryTexts
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: entryTotal.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Row {
                            spacing: 6
                            Text {
                                text: Tr.t("receiptNo", { no: entry.receiptNo })
                                color: Theme.text
                                font.pixelSize: Theme.fsBody
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                            StatusTag { status: entry.status }
                            StatusTag { visible: entry.hasRefund; status: "refund" }
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: entry.timeText
                            color: Theme.muted
                            font.pixelSize: Theme.fsHint
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        id: entryTotal
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.totalText
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.rowLine
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: dialog.history.selectedUuid = entry.uuid
                    }
                }
            }
        }

        Rectangle {
            id: detailBox
            objectName: "detailPane"
            anchors.left: listBox.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            height: parent.height
            radius: Theme.radius
            color: Theme.field
            border.color: Theme.border
            readonly property var d: dialog.history.detail

            Text {
                objectName: "selectReceipt"
                visible: detailBox.d.uuid === undefined
                anchors.centerIn: parent
                text: Tr.t("selectReceipt")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }

            // The receipt as it prints, on white paper whatever the theme; wider paper is scaled down
            // to the pane, never up.
            Flickable {
                id: paperFlick
                objectName: "paperView"
                visible: detailBox.d.uuid !== undefined && dialog.history.paperShown
                anchors.fill: parent
                anchors.margins: 16
                anchors.bottomMargin: actions.height + 28
                contentHeight: paperSheet.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Rectangle {
                    id: paperSheet
                    // QSize reads as a size (QSizeF) at run time; the linter of this Qt version does not know that.
                    readonly property size dots: dialog.history.paperSize // qmllint disable type
                    readonly property real scale: Math.min(1, (paperFlick.width - 2) / Math.max(1, dots.width))
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: dots.width * scale + 2
                    height: dots.height * scale + 2
                    color: "white"
                    border.color: Theme.border
                    RasterImage {
                        objectName: "paperImage"
                        x: 1
                        y: 1
                        width: parent.width - 2
                        height: parent.height - 2
                        // QImage is no QML type to the linter of this Qt version.
                        image: dialog.history.paper // qmllint disable type
                    }
                }
            }

            Flickable {
                id: detailFlick
                visible: detailBox.d.uuid !== undefined && !dialog.history.paperShown
                anchors.fill: parent
                anchors.margins: 16
                anchors.bottomMargin: actions.height + 28
                contentHeight: detail.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: detail
                    width: detailFlick.width
                    spacing: 6
                    Row {
                        spacing: 8
                        Text {
                            objectName: "detailTitle"
                            text: Tr.t("receiptNo", { no: detailBox.d.receiptNo })
                            color: Theme.text
                            font.pixelSize: Theme.fsTitle
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        StatusTag { anchors.verticalCenter: parent.verticalCenter; status: detailBox.d.status || "" }
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: (detailBox.d.time || "") + " · " + Tr.t("cashierLabel", { name: detailBox.d.cashierName })
                              + (detailBox.d.customerName ? " · " + Tr.t("clientLabel", { name: detailBox.d.customerName }) : "")
                        color: Theme.muted
                        font.pixelSize: Theme.fsLabel
                        font.family: Theme.fontFamily
                    }
                    Text {
                        visible: !!detailBox.d.serverError
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: Tr.t("serverError", { msg: detailBox.d.serverError })
                        color: Theme.danger
                        font.pixelSize: Theme.fsLabel
                        font.family: Theme.fontFamily
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.rowLine }
                    Repeater {
                        model: detailBox.d.lines || []
                        delegate: Item {
                            id: lineItem
                            required property var modelData
                            width: detail.width
                            height: lineName.implicitHeight + 4
                            Text {
                                id: lineName
                                anchors.left: parent.left
                                anchors.right: lineSum.left
                                anchors.rightMargin: 10
                                elide: Text.ElideRight
                                text: lineItem.modelData.no + ". " + modelData.name + "   " + modelData.qtyPrice
                                color: Theme.text
                                font.pixelSize: Theme.fsLabel
                                font.family: Theme.fontFamily
                            }
                            Text {
                                id: lineSum
                                anchors.right: parent.right
                                text: lineItem.modelData.amount
                                color: Theme.text
                                font.pixelSize: Theme.fsLabel
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.rowLine }
                    // As the receipt prints: the goods, then the card's discount, when there was one.
                    Repeater {
                        model: detailBox.d.discount ? [
                            { objectName: "detailSubtotal", label: Tr.t("subtotal"), value: detailBox.d.subtotal },
                            { objectName: "detailDiscount", label: Tr.t("cardDiscount", { p: detailBox.d.discountPercent }), value: detailBox.d.discount }
                        ] : []
                        delegate: Item {
                            id: sumRow
                            required property var modelData
                            objectName: sumRow.modelData.objectName
                            width: parent ? parent.width : 0
                            height: sumLabel.implicitHeight
                            Text {
                                id: sumLabel
                                text: sumRow.modelData.label
                                color: Theme.muted
                                font.pixelSize: Theme.fsLabel
                                font.family: Theme.fontFamily
                            }
                            Text {
                                anchors.right: parent.right
                                text: sumRow.modelData.value
                                color: Theme.text
                                font.pixelSize: Theme.fsLabel
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: totalValue.implicitHeight
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("total")
                            color: Theme.muted
                            font.pixelSize: Theme.fsLabel
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Text {
                            id: totalValue
                            anchors.right: parent.right
                            text: detailBox.d.total || ""
                            color: Theme.text
                            font.pixelSize: Theme.fsFigure
                            font.weight: Font.Bold
                            font.family: Theme.fontFamily
                        }
                    }
                    Repeater {
                        model: detailBox.d.payments || []
                        delegate: Column {
                            id: payRow
                            required property var modelData
                            width: detail.width
                            Item {
                                width: parent.width
                                height: payLabel.implicitHeight
                                Text {
                                    id: payLabel
                                    text: Tr.t(payRow.modelData.method) + (modelData.tendered
                                          ? " (" + Tr.t("tendered", { t: modelData.tendered, c: modelData.change }) + ")" : "")
                                    color: Theme.text
                                    font.pixelSize: Theme.fsLabel
                                    font.family: Theme.fontFamily
                                }
                                Text {
                                    anchors.right: parent.right
                                    text: payRow.modelData.amount
                                    color: Theme.text
                                    font.pixelSize: Theme.fsLabel
                                    font.family: Theme.fontFamily
                                }
                            }
                            Text {
                                visible: text !== ""
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: dialog.terminalText(payRow.modelData.terminal)
                                color: Theme.muted
                                font.pixelSize: Theme.fsHint
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    Text {
                        visible: (detailBox.d.refunds || []).length > 0
                        topPadding: 8
                        text: Tr.t("refundsOf")
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    Repeater {
                        model: detailBox.d.refunds || []
                        delegate: Rectangle {
                            id: refundRow
                            required property var modelData
                            required property int index
                            width: detail.width
                            height: Math.max(refundColumn.implicitHeight, refundPaper.height) + 12
                            radius: 8
                            color: Theme.dangerSoft
                            Column {
                                id: refundColumn
                                anchors.left: parent.left
                                anchors.right: refundSum.left
                                anchors.margins: 8
                                anchors.verticalCenter: parent.verticalCenter
                                Row {
                                    width: parent.width
                                    spacing: 6
                                    Text {
                                        width: Math.min(implicitWidth, parent.width - (refundTag.visible ? refundTag.width + 6 : 0))
                                        wrapMode: Text.Wrap
                                        text: Tr.t("refundNo", { no: refundRow.modelData.refundNo }) + " · " + modelData.time + " · "
                                              + Tr.t(modelData.method)
                                              + (modelData.terminal.name ? " · " + modelData.terminal.name : "")
                                              + (modelData.terminal.rrn ? " · RRN " + modelData.terminal.rrn : "")
                                              + (modelData.terminal.manual ? " · " + Tr.t("trManualDone") : "")
                                        color: Theme.text
                                        font.pixelSize: Theme.fsHint
                                        font.family: Theme.fontFamily
                                    }
                                    StatusTag { id: refundTag; visible: refundRow.modelData.status !== "synced"; status: refundRow.modelData.status }
                                }
                                Text {
                                    visible: refundRow.modelData.error !== ""
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: Tr.t("serverError", { msg: refundRow.modelData.error })
                                    color: Theme.danger
                                    font.pixelSize: Theme.fsHint
                                    font.family: Theme.fontFamily
                                }
                            }
                            KButton {
                                id: refundPaper
                                objectName: "refundPaper_" + refundRow.index
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: Tr.t("receiptPaper")
                                onClicked: dialog.history.showPaper(refundRow.index)
                            }
                            Text {
                                id: refundSum
                                anchors.right: refundPaper.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: "−" + refundRow.modelData.total
                                color: Theme.danger
                                font.pixelSize: Theme.fsLabel
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
            }

            // The actions keep to the pane: in Kazakh the three do not fit one row, and a second row
            // is better than buttons lying over the receipt list. Filled from the right, so the
            // primary action keeps the corner.
            Flow {
                id: actions
                visible: detailBox.d.uuid !== undefined
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 14
                spacing: 10
                layoutDirection: Qt.RightToLeft
                KButton {
                    objectName: "printCopy"
                    role: "primary"
                    text: Tr.t("printCopy")
                    onClicked: dialog.reprint()
                }
                KButton {
                    objectName: "paperToggle"
                    text: dialog.history.paperShown ? Tr.t("receiptDetails") : Tr.t("receiptPaper")
                    onClicked: dialog.history.paperShown ? dialog.history.hidePaper() : dialog.history.showPaper(-1)
                }
                KButton {
                    objectName: "refundButton"
                    visible: detailBox.d.refundButton !== "hidden"
                    role: "danger"
                    locked: detailBox.d.refundButton === "locked"
                    text: Tr.t("refund")
                    onClicked: dialog.history.pressRefund()
                }
            }
        }
    }
}
