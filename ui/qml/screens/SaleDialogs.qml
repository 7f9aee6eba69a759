import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// Loaded components are not bound to this file (pragma ComponentBehavior): Qt 6.4's Loader makes
// its item in a context of its own, which a bound component refuses. The linter then cannot follow
// this file's ids into them.
// qmllint disable unqualified

// The sale screen's dialogs: at most one is open, the kind the sale model names.
Item {
    id: dialogs

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen

    Loader {
        id: linePrompt
        active: dialogs.screen.sale !== null && (dialogs.screen.sale.dialog === SaleDialog.Qty || dialogs.screen.sale.dialog === SaleDialog.Price)
        sourceComponent: NumberPrompt {
            id: prompt
            // The prompt's inputs, untyped so that its fields can be read.
            readonly property var data: dialogs.screen.sale.lines.prompt
            readonly property var lines: dialogs.screen.sale.lines
            objectName: "linePrompt"
            title: data.title
            initial: data.initial
            suffix: data.suffix
            allowDecimal: data.allowDecimal
            leftStep: data.leftStep
            rightStep: data.rightStep
            validate: function (number) {
                const error = lines.forQty ? lines.submitQty(lines.key, number) : lines.submitPrice(lines.key, number);
                return error === "" ? undefined : error;
            }
            onClosed: dialogs.screen.dialogClosed(dialogs.screen.sale.dialog)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.PickBarcode
        sourceComponent: ModalDialog {
            id: pickDialog
            // Untyped, so its items can be read.
            readonly property var picks: dialogs.screen.sale.picks
            objectName: "pickBarcodeDialog"
            title: Tr.t("chooseItem")
            dialogWidth: 620
            onClosed: dialogs.screen.dialogClosed(SaleDialog.PickBarcode)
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
                model: pickDialog.picks
                delegate: Button {
                    id: pickButton
                    required property var modelData
                    required property int index
                    objectName: "pick" + index
                    width: parent.width
                    height: 64
                    focusPolicy: Qt.NoFocus
                    onClicked: dialogs.screen.sale.choosePicked(index)
                    background: Rectangle {
                        radius: Theme.radius
                        color: pickButton.down ? Theme.brandSoft : pickButton.hovered ? Theme.surface2 : Theme.field
                        border.color: Theme.border
                    }
                    // The price is anchored to by id, so the content is made at once rather than deferred.
                    contentItem: Item { // qmllint disable deferred-property-id
                        Column {
                            anchors.left: parent.left
                            anchors.right: pickPrice.left
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: pickButton.modelData.name
                                color: Theme.text
                                font.pixelSize: Theme.fsBody
                                font.family: Theme.fontFamily
                            }
                            Text {
                                text: pickButton.modelData.barcodes
                                color: Theme.muted
                                font.pixelSize: Theme.fsHint
                                font.family: Theme.fontFamily
                            }
                        }
                        Text {
                            id: pickPrice
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: pickButton.modelData.priceText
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
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Quick
        sourceComponent: QuickItemsDialog {
            objectName: "quickDialog"
            model: dialogs.screen.sale.quick
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Quick)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Universal
        sourceComponent: UniversalItemDialog {
            objectName: "universalDialog"
            onAdded: function (name, price, qty) { screen.sale.addUniversal(name, price, qty); }
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Universal)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Settings
        sourceComponent: SettingsDialog {
            objectName: "settingsDialog"
            app: dialogs.screen.app
            // QJsonObject is no QML type to the linter of this Qt version.
            cashier: dialogs.screen.sale.cashier // qmllint disable type
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Settings)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Pay
        sourceComponent: PaymentDialog {
            objectName: "paymentDialog"
            model: dialogs.screen.sale.payment
            terminals: dialogs.screen.checkout ? dialogs.screen.checkout.choice : null
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Pay)
            Component.onCompleted: open()
        }
    }

    // The card part on a bank terminal: only the view's own buttons leave it.
    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.TerminalPay && dialogs.screen.checkout !== null && dialogs.screen.checkout.payment !== null
        sourceComponent: ModalDialog {
            objectName: "terminalPayDialog"
            title: Tr.t("payTitle") + " · " + dialogs.screen.sale.payment.totalText
            dialogWidth: 560
            closable: false
            TerminalView {
                flow: dialogs.screen.checkout.payment
            }
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Held
        sourceComponent: HeldListDialog {
            objectName: "heldDialog"
            held: dialogs.screen.sale.held
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Held)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.HeldWarn
        sourceComponent: HeldWarnDialog {
            objectName: "heldWarnDialog"
            count: dialogs.screen.sale.heldCount
            onShowHeld: dialogs.screen.sale.openDialog(SaleDialog.Held)
            onLogoutAnyway: dialogs.screen.sale.logoutAnyway()
            onClosed: dialogs.screen.dialogClosed(SaleDialog.HeldWarn)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Receipts && dialogs.screen.sale.refunds.history !== null
        sourceComponent: ReceiptsHistoryDialog {
            objectName: "receiptsDialog"
            history: dialogs.screen.sale.refunds.history
            onReprint: dialogs.screen.sale.refunds.reprintSelected()
            onSend: dialogs.screen.sale.refunds.sendPending()
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Receipts)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Refund && dialogs.screen.sale.refunds.refund !== null
        sourceComponent: RefundDialog {
            objectName: "refundDialog"
            refund: dialogs.screen.sale.refunds.refund
            terminalFlow: dialogs.screen.checkout ? dialogs.screen.checkout.refund : null
            onConfirm: dialogs.screen.sale.refunds.confirm()
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Refund)
            Component.onCompleted: open()
        }
    }

    // Demo mode: the cards and clients a newcomer can try.
    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.DemoCards
        sourceComponent: ModalDialog {
            objectName: "demoCardsDialog"
            title: Tr.t("demoCards")
            dialogWidth: 620
            onClosed: dialogs.screen.dialogClosed(SaleDialog.DemoCards)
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
                model: dialogs.screen.sale ? dialogs.screen.sale.demoAids.cards : []
                delegate: Row {
                    id: cardLine
                    required property var modelData
                    spacing: 14
                    Text {
                        width: 170
                        text: cardLine.modelData.code
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: "DejaVu Sans Mono"
                    }
                    Text {
                        text: (cardLine.modelData.kind === "discount" ? Tr.t("cardDiscount", { p: modelData.percent })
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
                model: dialogs.screen.sale ? dialogs.screen.sale.demoAids.clients : []
                delegate: Row {
                    id: clientLine
                    required property var modelData
                    spacing: 14
                    Text {
                        width: 170
                        text: clientLine.modelData.phone
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                    Text {
                        text: clientLine.modelData.name
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Admin && dialogs.screen.sale.admin !== null
        sourceComponent: AdminDialog {
            objectName: "adminDialog"
            panel: dialogs.screen.sale.admin as AdminPanelModel
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Admin)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: dialogs.screen.sale !== null && dialogs.screen.sale.dialog === SaleDialog.Attempts
        sourceComponent: OpenAttemptsDialog {
            objectName: "attemptsDialog"
            attempts: dialogs.screen.checkout ? dialogs.screen.checkout.openAttempts : null
            onClosed: dialogs.screen.dialogClosed(SaleDialog.Attempts)
            Component.onCompleted: open()
        }
    }
}
