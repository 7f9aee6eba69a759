import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The administrator screen: the administrator PIN first (440 wide), then the cash drawer and the
// terminals (720 wide) for as long as it stays open. `panel` is the sale model's admin panel.
ModalDialog {
    id: dialog
    objectName: "adminDialog"

    required property AdminPanelModel panel

    title: Tr.t("admin")
    dialogWidth: panel.approved ? 720 : 440
    // Approved, it takes the height the window gives: neither tab then moves the other's controls.
    steadyHeight: true
    minHeight: panel.approved ? height : 0

    Connections {
        target: dialog.panel
        function onPinChecked(message) { pinPanel.finish(message); }
    }

    // --- locked: the administrator PIN -------------------------------------------------------------
    AdminPinPanel {
        id: pinPanel
        visible: !dialog.panel.approved
        width: parent.width
        onSubmitted: digits => dialog.panel.checkPin(digits)
    }

    // --- approved: tabs and the administrator's name ---------------------------------------------
    Item {
        visible: dialog.panel.approved
        width: parent.width
        height: Math.max(Theme.segmentHeight, tabs.height)

        // A fixed width: the tabs are laid out while the box is still the PIN's narrow one, and a
        // label squeezed there would keep its wrapped height.
        SegmentedChoice {
            id: tabs
            name: "adminTab"
            width: 400
            options: [{ value: "drawer", label: Tr.t("drawer"), glyph: "₸" },
                      { value: "terminals", label: Tr.t("terminals"), glyph: "▭" }]
            current: dialog.panel.tab
            onChosen: value => dialog.panel.tab = value
        }
        Text {
            id: adminLine
            objectName: "adminName"
            anchors.left: tabs.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            // A long name takes a second line before it is cut.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: Tr.t("drawerAdmin", { name: dialog.panel.adminName })
            color: Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
    }

    // --- drawer tab, overview -------------------------------------------------------------------
    Column {
        objectName: "drawerOverview"
        visible: dialog.panel.approved && dialog.panel.tab === "drawer" && dialog.panel.entryKind === ""
        width: parent.width
        spacing: 12

        Rectangle {
            visible: dialog.panel.hasOpening
            width: parent.width
            height: overview.implicitHeight + 28
            radius: Theme.radius
            color: Theme.surface2
            border.color: Theme.border
            Column {
                id: overview
                anchors.fill: parent
                anchors.margins: 14
                spacing: 2
                Text {
                    text: Tr.t("drawerExpected")
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "drawerExpectedAmount"
                    text: dialog.panel.expectedText
                    color: Theme.payText
                    font.pixelSize: Theme.fsFigure
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
                Item { width: 1; height: 6 }
                DrawerFigure {
                    label: Tr.t("drawerOpening")
                    note: Tr.t("drawerSince", { at: dialog.panel.sinceText })
                    amount: dialog.panel.openingText
                }
                DrawerFigure { label: "+ " + Tr.t("drawerCashSales"); amount: dialog.panel.cashSalesText }
                DrawerFigure { label: "+ " + Tr.t("drawerIn"); amount: dialog.panel.cashInText }
                DrawerFigure { label: "− " + Tr.t("drawerOut"); amount: dialog.panel.cashOutText }
                DrawerFigure {
                    visible: dialog.panel.showRefunds
                    label: "− " + Tr.t("drawerRefunds")
                    amount: dialog.panel.cashRefundsText
                }
            }
        }
        Rectangle {
            objectName: "drawerNotSet"
            visible: !dialog.panel.hasOpening
            width: parent.width
            height: notSetText.implicitHeight + 28
            radius: Theme.radius
            color: Theme.warnSoft
            Text {
                id: notSetText
                anchors.fill: parent
                anchors.margins: 14
                wrapMode: Text.Wrap
                text: Tr.t("drawerNotSet")
                color: Theme.warnText
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
        }
        Text {
            visible: dialog.panel.stateError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: Tr.t("storeFailed", { msg: dialog.panel.stateError })
            color: Theme.danger
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }

        Flow {
            width: parent.width
            spacing: 8
            KButton {
                objectName: "drawerSetButton"
                role: "primary"
                text: Tr.t("drawerSet")
                onClicked: dialog.panel.openEntry("set")
            }
            KButton {
                objectName: "drawerDepositButton"
                enabled: dialog.panel.hasOpening
                text: Tr.t("drawerDeposit")
                onClicked: dialog.panel.openEntry("in")
            }
            KButton {
                objectName: "drawerWithdrawButton"
                enabled: dialog.panel.hasOpening
                text: Tr.t("drawerWithdraw")
                onClicked: dialog.panel.openEntry("out")
            }
            KButton {
                objectName: "drawerKickButton"
                visible: dialog.panel.canKick
                text: Tr.t("drawerKick")
                onClicked: dialog.panel.kick()
            }
            KButton {
                objectName: "drawerRefundButton"
                text: Tr.t("refund")
                onClicked: dialog.panel.refund()
            }
        }

        Text {
            text: Tr.t("drawerHistory")
            color: Theme.text
            font.pixelSize: Theme.fsBody
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
        Text {
            visible: dialog.panel.moves.length === 0
            text: Tr.t("drawerEmpty")
            color: Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
        Column {
            objectName: "drawerMoves"
            width: parent.width
            Repeater {
                model: dialog.panel.moves
                delegate: Rectangle {
                    id: moveRow
                    required property var modelData
                    required property int index
                    objectName: "drawerMove" + index
                    width: parent.width
                    height: moveText.implicitHeight + 16
                    color: "transparent"
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.rowLine
                    }
                    Column {
                        id: moveText
                        anchors.left: parent.left
                        anchors.right: moveAmount.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: Tr.t(moveRow.modelData.labelKey)
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.StyledText
                            text: moveRow.modelData.when + " · " + modelData.user
                                  + (modelData.unsent ? " · <font color=\"" + Theme.warnText + "\">"
                                                        + Tr.t("drawerUnsent") + "</font>" : "")
                            color: Theme.muted
                            font.pixelSize: Theme.fsHint
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        id: moveAmount
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: moveRow.modelData.amountText
                        color: moveRow.modelData.kind === "out" ? Theme.danger
                             : modelData.kind === "in" ? Theme.payText : Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }

    // --- drawer tab, amount entry ---------------------------------------------------------------
    Column {
        objectName: "drawerEntry"
        visible: dialog.panel.approved && dialog.panel.tab === "drawer" && dialog.panel.entryKind !== ""
        width: parent.width
        spacing: 12

        KButton {
            objectName: "drawerEntryBack"
            text: "← " + Tr.t("back")
            onClicked: dialog.panel.closeEntry()
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.panel.entryKind === "set" ? Tr.t("drawerSetTitle")
                : dialog.panel.entryKind === "in" ? Tr.t("drawerInTitle") : Tr.t("drawerOutTitle")
            color: Theme.text
            font.pixelSize: Theme.fsTitle
            font.bold: true
            font.family: Theme.fontFamily
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 400
            height: 64
            radius: Theme.radius
            color: Theme.surface2
            border.width: 2
            border.color: Theme.brand
            Text {
                objectName: "drawerEntryAmount"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.panel.entryAmountText
                color: Theme.text
                font.pixelSize: Theme.fsField
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
        }
        Text {
            objectName: "drawerEntryError"
            width: parent.width
            height: Math.max(implicitHeight, 20)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.panel.entryErrorKey === "" ? ""
                : Tr.t(dialog.panel.entryErrorKey, dialog.panel.entryErrorParams)
            color: Theme.danger
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
        NumericKeypad {
            objectName: "drawerKeypad"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 400
            visible: parent.visible
            value: dialog.panel.entryText
            allowDecimal: true
            hasOk: true
            okLabel: Tr.t("save")
            busy: dialog.panel.saving
            onChange: text => dialog.panel.entryText = text
            onOk: dialog.panel.save()
        }
    }

    // --- terminals tab --------------------------------------------------------------------------
    Loader {
        objectName: "terminalsTab"
        active: dialog.panel.approved && dialog.panel.tab === "terminals" && dialog.panel.terminals !== null
        visible: active
        width: parent.width
        sourceComponent: TerminalSettingsPanel {
            width: parent ? parent.width : 0
            // Not bound (see RefundDialog.qml): the linter cannot follow the id into the loaded panel.
            model: dialog.panel.terminals // qmllint disable unqualified
        }
    }
}
