import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The sale screen's dialogs: at most one is open, the kind the sale model names.
Item {
    required property Item screen

    Loader {
        id: linePrompt
        active: screen.sale !== null && (screen.sale.dialog === "qty" || screen.sale.dialog === "price")
        sourceComponent: NumberPrompt {
            id: prompt
            readonly property var data: screen.sale.dialogData
            readonly property bool forQty: screen.sale.dialog === "qty"
            objectName: "linePrompt"
            title: data.title
            initial: data.initial
            suffix: data.suffix
            allowDecimal: data.allowDecimal
            leftStep: data.leftStep
            rightStep: data.rightStep
            validate: function (number) {
                const error = prompt.forQty ? screen.sale.submitQty(data.key, number) : screen.sale.submitPrice(data.key, number);
                return error === "" ? undefined : error;
            }
            onClosed: screen.dialogClosed(screen.sale.dialog)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "pickBarcode"
        sourceComponent: ModalDialog {
            objectName: "pickBarcodeDialog"
            title: Tr.t("chooseItem")
            dialogWidth: 620
            onClosed: screen.dialogClosed("pickBarcode")
            Component.onCompleted: open()
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("barcodeMany")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Repeater {
                model: screen.sale.dialogData.items
                delegate: Button {
                    required property var modelData
                    required property int index
                    objectName: "pick" + index
                    width: parent.width
                    height: 64
                    focusPolicy: Qt.NoFocus
                    onClicked: screen.sale.choosePicked(index)
                    background: Rectangle {
                        radius: Theme.radius
                        color: parent.down ? Theme.brandSoft : parent.hovered ? Theme.surface2 : Theme.field
                        border.color: Theme.border
                    }
                    contentItem: Item {
                        Column {
                            anchors.left: parent.left
                            anchors.right: pickPrice.left
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: modelData.name
                                color: Theme.text
                                font.pixelSize: Theme.fsBody
                                font.family: Theme.fontFamily
                            }
                            Text {
                                text: modelData.barcodes
                                color: Theme.muted
                                font.pixelSize: Theme.fsHint
                                font.family: Theme.fontFamily
                            }
                        }
                        Text {
                            id: pickPrice
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.priceText
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "quick"
        sourceComponent: QuickItemsDialog {
            objectName: "quickDialog"
            model: screen.sale.quick
            onClosed: screen.dialogClosed("quick")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "universal"
        sourceComponent: UniversalItemDialog {
            objectName: "universalDialog"
            onAdded: function (name, price, qty) { screen.sale.addUniversal(name, price, qty); }
            onClosed: screen.dialogClosed("universal")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "settings"
        sourceComponent: SettingsDialog {
            objectName: "settingsDialog"
            app: screen.app
            cashier: screen.sale.cashier
            onClosed: screen.dialogClosed("settings")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "pay"
        sourceComponent: PaymentDialog {
            objectName: "paymentDialog"
            model: screen.sale.payment
            terminals: screen.sale.terminalChoice
            onClosed: screen.dialogClosed("pay")
            Component.onCompleted: open()
        }
    }

    // The card part on a bank terminal: only the view's own buttons leave it.
    Loader {
        active: screen.sale !== null && screen.sale.dialog === "terminalPay" && screen.sale.terminalPay !== null
        sourceComponent: ModalDialog {
            objectName: "terminalPayDialog"
            title: Tr.t("payTitle") + " · " + screen.sale.payment.totalText
            dialogWidth: 560
            closable: false
            TerminalView {
                flow: screen.sale.terminalPay
            }
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "held"
        sourceComponent: HeldListDialog {
            objectName: "heldDialog"
            held: screen.sale.held
            onClosed: screen.dialogClosed("held")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "heldWarn"
        sourceComponent: HeldWarnDialog {
            objectName: "heldWarnDialog"
            count: screen.sale.heldCount
            onShowHeld: screen.sale.openDialog("held", {})
            onLogoutAnyway: screen.sale.logoutAnyway()
            onClosed: screen.dialogClosed("heldWarn")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "receipts" && screen.sale.history !== null
        sourceComponent: ReceiptsHistoryDialog {
            objectName: "receiptsDialog"
            history: screen.sale.history
            onReprint: screen.sale.reprintSelected()
            onSend: screen.sale.sendPending()
            onClosed: screen.dialogClosed("receipts")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "refund" && screen.sale.refund !== null
        sourceComponent: RefundDialog {
            objectName: "refundDialog"
            refund: screen.sale.refund
            terminalFlow: screen.sale.terminalRefund
            onConfirm: screen.sale.confirmRefund()
            onClosed: screen.dialogClosed("refund")
            Component.onCompleted: open()
        }
    }

    // Demo mode: the cards and clients a newcomer can try.
    Loader {
        active: screen.sale !== null && screen.sale.dialog === "demoCards"
        sourceComponent: ModalDialog {
            objectName: "demoCardsDialog"
            title: Tr.t("demoCards")
            dialogWidth: 620
            onClosed: screen.dialogClosed("demoCards")
            Component.onCompleted: open()

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: Tr.t("demoCardsHint")
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Repeater {
                model: screen.sale ? screen.sale.demoCards : []
                delegate: Row {
                    required property var modelData
                    spacing: 14
                    Text {
                        width: 170
                        text: modelData.code
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: "DejaVu Sans Mono"
                    }
                    Text {
                        text: (modelData.kind === "discount" ? Tr.t("cardDiscount", { p: modelData.percent })
                               : modelData.kind === "cashback" ? Tr.t("cardCashback", { p: modelData.percent })
                               : Tr.t("cardEmployee")) + " · " + modelData.holder
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                }
            }
            Text {
                topPadding: 6
                text: Tr.t("client")
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Repeater {
                model: screen.sale ? screen.sale.demoClients : []
                delegate: Row {
                    required property var modelData
                    spacing: 14
                    Text {
                        width: 170
                        text: modelData.phone
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                    Text {
                        text: modelData.name
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "admin" && screen.sale.admin !== null
        sourceComponent: AdminDialog {
            objectName: "adminDialog"
            panel: screen.sale.admin
            onClosed: screen.dialogClosed("admin")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "attempts"
        sourceComponent: OpenAttemptsDialog {
            objectName: "attemptsDialog"
            attempts: screen.sale.openAttempts
            onClosed: screen.dialogClosed("attempts")
            Component.onCompleted: open()
        }
    }
}
