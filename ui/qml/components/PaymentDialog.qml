pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The payment dialog: tabs, the tender fields, quick cash, the keypad bound to the active field, the
// result panel and, for a debt sale, the client. Every figure and check comes from `model` (the
// payment model); this file only draws it and passes the presses on.
ModalDialog {
    id: dialog

    required property PaymentModel model
    // The terminal choice for the card part (its rows: name, availability, availabilityKey, selected).
    property TerminalChoiceModel terminals: null

    title: Tr.t("payTitle") + " · " + model.totalText
    dialogWidth: 980
    steadyHeight: true
    // Nothing closes the dialog while a confirmed sale is being stored.
    closable: !model.busy

    Keys.onReturnPressed: if (opened) model.confirm()
    Keys.onEnterPressed: if (opened) model.confirm()

    // One terminal to pay on (or none): the name in bold over its state.
    component TerminalChoiceButton: Rectangle {
        id: choice
        property string title
        property string line
        property color dot: "transparent"
        property bool on: false
        signal picked()
        width: Math.max(170, Math.min(260, choiceColumn.implicitWidth + 48))
        height: Math.max(Theme.controlHeight + 8, choiceColumn.implicitHeight + 16)
        radius: Theme.radius
        color: on ? Theme.brandSoft : Theme.field
        border.width: on ? 2 : 1
        border.color: on ? Theme.brand : Theme.border
        Accessible.role: Accessible.RadioButton
        Accessible.name: title
        Accessible.checked: on
        Rectangle {
            id: choiceDot
            visible: choice.dot.a > 0
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: choice.dot
        }
        Column {
            id: choiceColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: choiceDot.visible ? 34 : 14
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: choice.title
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
            // A hint longer than the tile takes a second line rather than lose its end.
            Text {
                width: parent.width
                text: choice.line
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.muted
                font.pixelSize: Theme.fsHint
                font.family: Theme.fontFamily
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: choice.picked()
        }
    }

    // A tender field: a label over a box showing the typed text; a press makes it the active field.
    component PayField: Column {
        id: payField
        property string name
        property string label
        property string text
        property string placeholder
        property bool computed: false
        property string hint
        // Marked as the keypad's field unless the client search is being typed into: one focus ring.
        readonly property bool active: dialog.model.activeField === name && !computed && !clientSearchField.activeFocus
        readonly property bool marked: dialog.model.errorField === name

        width: parent ? parent.width : 300
        spacing: 6

        Row {
            spacing: 8
            Text {
                text: payField.label
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Rectangle {
                visible: payField.computed
                width: autoTag.implicitWidth + 12
                height: autoTag.implicitHeight + 4
                radius: 6
                color: Theme.brandSoft
                Text {
                    id: autoTag
                    anchors.centerIn: parent
                    text: Tr.t("autoCalc")
                    color: Theme.brandText
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }
        }
        Rectangle {
            objectName: "field_" + payField.name
            width: parent.width
            height: 60
            radius: Theme.radius
            color: payField.computed ? Theme.surface2 : Theme.field
            border.width: payField.active || payField.marked ? 2 : 1
            border.color: payField.marked ? Theme.danger : payField.active ? Theme.brand : Theme.border

            Text {
                objectName: "fieldText_" + payField.name
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: payField.text !== "" ? dialog.model.typedAmount(payField.text) : payField.placeholder
                color: payField.text === "" || (payField.active && dialog.model.fresh) ? Theme.muted : Theme.text
                font.pixelSize: Theme.fsField
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            MouseArea {
                anchors.fill: parent
                onPressed: dialog.model.touchField(payField.name)
            }
        }
        Text {
            visible: payField.hint !== ""
            width: parent.width
            text: payField.hint
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: Theme.fsHint
            font.family: Theme.fontFamily
        }
    }

    Row {
        id: tabs
        spacing: 8
        Repeater {
            model: ["normal", "mixed", "debt"]
            delegate: KButton {
                required property string modelData
                objectName: "tab_" + modelData
                text: Tr.t(modelData === "normal" ? "payNormal" : modelData === "mixed" ? "payMixed" : "payDebt")
                role: dialog.model.mode === modelData ? "primary" : "plain"
                enabled: modelData !== "debt" || dialog.model.canGiveDebt
                onClicked: dialog.model.setMode(modelData)
            }
        }
        Text {
            objectName: "denyDebt"
            visible: !dialog.model.canGiveDebt
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("denyDebt")
            color: Theme.muted
            font.pixelSize: Theme.fsHint
            font.family: Theme.fontFamily
        }
    }

    Row {
        width: parent.width
        spacing: 24

        Column {
            id: left
            width: parent.width - keypadBox.width - parent.spacing
            spacing: 14

            // Normal mode: the method and, for cash, the received amount.
            Row {
                visible: dialog.model.mode === "normal"
                spacing: 8
                KButton {
                    objectName: "method_cash"
                    text: Tr.t("cash")
                    role: dialog.model.method === "cash" ? "primary" : "plain"
                    onClicked: dialog.model.setMethod("cash")
                }
                KButton {
                    objectName: "method_card"
                    text: Tr.t("card")
                    role: dialog.model.method === "card" ? "primary" : "plain"
                    onClicked: dialog.model.setMethod("card")
                }
            }
            PayField {
                visible: dialog.model.mode === "normal" && dialog.model.method === "cash"
                name: "tendered"
                label: Tr.t("received")
                text: dialog.model.tenderedText
                placeholder: dialog.model.totalAmountText
            }
            Text {
                objectName: "cardHint"
                // Paying on the terminal by hand; a chosen terminal takes the amount itself.
                visible: dialog.model.mode === "normal" && dialog.model.method === "card"
                         && !(dialog.terminals !== null && dialog.terminals.usesTerminal)
                width: parent.width
                text: Tr.t("cardHint")
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }

            // Mixed mode: the entered side is typed, the other is what remains.
            Row {
                visible: dialog.model.mode === "mixed"
                width: parent.width
                spacing: 14
                Repeater {
                    model: ["card", "cash"]
                    delegate: PayField {
                        required property string modelData
                        // The row's half (a bare `left` would be this field's own anchor line).
                        width: parent ? (parent.width - 14) / 2 : 0
                        name: modelData
                        label: Tr.t(modelData)
                        computed: dialog.model.enteredSide !== modelData
                        text: computed ? dialog.model.computedText
                                       : (modelData === "card" ? dialog.model.cardText : dialog.model.cashText)
                        placeholder: "0"
                        hint: computed ? Tr.t("autoCalcHint", { total: dialog.model.totalAmountText,
                                                                other: dialog.model.enteredText }) : ""
                    }
                }
            }

            // Debt mode: the client, then the part paid now.
            Column {
                visible: dialog.model.mode === "debt"
                width: parent.width
                spacing: 8
                Text {
                    text: Tr.t("client")
                    color: dialog.model.errorField === "client" ? Theme.danger : Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    objectName: "chosenClient"
                    visible: dialog.model.hasClient
                    width: parent.width
                    height: 56
                    radius: Theme.radius
                    color: Theme.brandSoft
                    border.color: Theme.brand
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: dialog.model.clientName
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Text {
                            visible: dialog.model.clientDebtText !== ""
                            text: Tr.t("debtOf", { sum: dialog.model.clientDebtText })
                            color: Theme.warnText
                            font.pixelSize: Theme.fsHint
                            font.family: Theme.fontFamily
                        }
                    }
                    KButton {
                        objectName: "clientRemove"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("remove")
                        onClicked: dialog.model.removeClient()
                    }
                }
                KTextField {
                    id: clientSearchField
                    objectName: "clientSearch"
                    visible: !dialog.model.hasClient
                    width: parent.width
                    placeholderText: Tr.t("clientSearch")
                    text: dialog.model.clientSearch
                    onTextEdited: dialog.model.clientSearch = text
                }
                ListView {
                    objectName: "clientList"
                    visible: !dialog.model.hasClient
                    width: parent.width
                    height: Math.min(contentHeight, 168)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: dialog.model.clientMatches
                    delegate: Column {
                        id: matchEntry
                        required property var modelData
                        width: ListView.view.width
                        // Above the first client the forgiving search found: these are guesses.
                        Text {
                            visible: matchEntry.modelData.guessFirst === true
                            width: parent.width
                            height: visible ? 26 : 0
                            leftPadding: 12
                            verticalAlignment: Text.AlignVCenter
                            text: Tr.t("searchGuess") + "…"
                            elide: Text.ElideRight
                            color: Theme.muted
                            font.pixelSize: Theme.fsHint
                            font.italic: true
                            font.family: Theme.fontFamily
                        }
                        Rectangle {
                            id: matchRow
                            readonly property var modelData: matchEntry.modelData
                            objectName: "client_" + modelData.index
                            width: parent.width
                            height: 52
                            color: clientArea.pressed ? Theme.brandSoft : Theme.field
                            border.color: Theme.rowLine
                            Column {
                                anchors.left: parent.left
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    text: matchRow.modelData.name
                                    color: Theme.text
                                    font.pixelSize: Theme.fsBody
                                    font.family: Theme.fontFamily
                                }
                                Text {
                                    text: matchRow.modelData.phone
                                          + (modelData.debtText !== "" ? (modelData.phone !== "" ? " · " : "")
                                             + Tr.t("debtOf", { sum: modelData.debtText }) : "")
                                    color: Theme.muted
                                    font.pixelSize: Theme.fsHint
                                    font.family: Theme.fontFamily
                                }
                            }
                            MouseArea {
                                id: clientArea
                                anchors.fill: parent
                                onClicked: dialog.model.chooseClient(matchRow.modelData.index)
                            }
                        }
                    }
                }
                Text {
                    objectName: "noClients"
                    visible: !dialog.model.hasClient && dialog.model.clientMatches.length === 0
                    text: Tr.t("noClients")
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                PayField {
                    name: "prepaid"
                    label: Tr.t("prepaid")
                    text: dialog.model.prepaidText
                    placeholder: "0"
                }
            }

            // The error has its line kept while the dialog is open: when it appears, the quick-cash
            // buttons under it stay where the finger is.
            Text {
                id: payError
                objectName: "payError"
                width: parent.width
                height: Math.max(implicitHeight, Math.ceil(errorLine.height))
                FontMetrics { id: errorLine; font: payError.font }
                text: dialog.model.errorKey !== "" ? Tr.t(dialog.model.errorKey) : ""
                wrapMode: Text.Wrap
                color: Theme.danger
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }

            Flow {
                visible: dialog.model.quickCashShown
                width: parent.width
                spacing: 8
                Repeater {
                    model: dialog.model.quickCash
                    delegate: KButton {
                        required property var modelData
                        objectName: "quick_" + modelData.amount
                        text: modelData.text
                        onClicked: dialog.model.addQuickCash(modelData.amount)
                    }
                }
            }

            Rectangle {
                objectName: "resultPanel"
                visible: dialog.model.resultKind !== ""
                width: parent.width
                height: resultColumn.implicitHeight + 24
                radius: Theme.radius
                color: dialog.model.resultKind === "shortage" ? Theme.dangerSoft
                     : dialog.model.resultKind === "debt" ? Theme.warnSoft : Theme.okBanner
                Column {
                    id: resultColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Row {
                        spacing: 12
                        Text {
                            objectName: "resultLabel"
                            text: {
                                switch (dialog.model.resultKind) {
                                case "debt": return Tr.t("toDebt");
                                case "shortage": return Tr.t("shortage");
                                case "noChange": return Tr.t("noChange");
                                case "change": return Tr.t("change");
                                case "card": return Tr.t("card");
                                }
                                return "";
                            }
                            color: Theme.muted
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "resultAmount"
                            text: dialog.model.resultKind === "card" ? Tr.t("cardTerminal") : dialog.model.resultText
                            color: dialog.model.resultKind === "shortage" ? Theme.danger
                                 : dialog.model.resultKind === "debt" ? Theme.warnText : Theme.payText
                            font.pixelSize: Theme.fsTitle
                            font.weight: Font.Bold
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        objectName: "debtAfter"
                        visible: dialog.model.debtAfterText !== ""
                        text: Tr.t("debtAfter") + ": " + dialog.model.debtAfterText
                        color: Theme.text
                        font.pixelSize: Theme.fsLabel
                        font.family: Theme.fontFamily
                    }
                }
            }
            // Which terminal takes the card part: a dot grey while checking, green online, red offline.
            Column {
                objectName: "terminalChoice"
                visible: dialog.terminals !== null && dialog.terminals.shown
                width: parent.width
                spacing: 6
                Text {
                    text: Tr.t("termChoose")
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: dialog.terminals
                        delegate: TerminalChoiceButton {
                            required property int index
                            required property string name
                            required property string availability
                            required property string availabilityKey
                            required property bool selected
                            objectName: "terminal_" + index
                            title: name
                            line: Tr.t(availabilityKey)
                            dot: availability === "online" ? Theme.payText : availability === "offline" ? Theme.danger : Theme.dim
                            on: selected
                            onPicked: dialog.terminals.choose(index)
                        }
                    }
                    TerminalChoiceButton {
                        objectName: "terminal_manual"
                        title: Tr.t("termManual")
                        line: Tr.t("termManualHint")
                        on: dialog.terminals !== null && dialog.terminals.manualSelected
                        onPicked: dialog.terminals.chooseManual()
                    }
                }
            }
        }

        Item {
            id: keypadBox
            width: 3 * 96 + 2 * Theme.keypadGap
            height: keypad.implicitHeight

            NumericKeypad {
                id: keypad
                objectName: "payKeypad"
                anchors.fill: parent
                visible: dialog.opened && dialog.model.keypadShown
                enabled: dialog.opened
                value: dialog.model.activeText
                // No OK key of its own: Enter on it confirms, the Pay button is below.
                hasOk: true
                showOk: false
                busy: dialog.model.busy
                onChange: text => dialog.model.keypadChange(text)
                onOk: dialog.model.confirm()
            }
            // The card picture stands where the keypad was.
            Rectangle {
                objectName: "cardPicture"
                visible: !dialog.model.keypadShown
                anchors.centerIn: parent
                width: 240
                height: 150
                radius: 14
                color: Theme.topbar
                Rectangle {
                    x: 24; y: 40
                    width: 44; height: 32
                    radius: 6
                    color: Theme.brandFill
                }
                Text {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 20
                    text: "•••• •••• •••• ••••"
                    color: Theme.topbarText
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
            }
        }
    }

    footer: [
        KButton {
            objectName: "payBtn"
            role: "pay"
            large: true
            width: Theme.payButtonWidth
            enabled: !dialog.model.busy
            text: dialog.model.busy ? "…" : Tr.t("payBtn")
            onClicked: dialog.model.confirm()
        }
    ]
}
