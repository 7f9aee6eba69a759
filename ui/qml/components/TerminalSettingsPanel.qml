pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The administrator's terminals tab: the stored terminals with their connection status, and the
// add/edit form with the Kaspi linking. `model` is the panel's TerminalSettingsModel.
Column {
    id: panel

    required property TerminalSettingsModel model

    spacing: 12

    // The form's fields go with the form: saved or cancelled, the keyboard goes too.
    readonly property bool formShown: model.formOpen
    onFormShownChanged: if (!formShown) Keyboard.hide()

    // A terminal's bank as a coloured tag: Halyk green, Kaspi red.
    component BankTag: Rectangle {
        property string provider
        property string label
        width: tagText.implicitWidth + 14
        height: 22
        radius: 6
        color: provider === "kaspi" ? Theme.dangerSoft : Theme.okSoft
        Text {
            id: tagText
            anchors.centerIn: parent
            text: parent.label
            color: parent.provider === "kaspi" ? Theme.danger : Theme.payText
            font.pixelSize: Theme.fsHint
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
    }

    // A connection status: a grey dot while checking, a green tick and the text when it answers, a
    // red mark and the reason when it does not.
    component StatusLine: Row {
        id: statusLine
        property string status
        property string text
        property real maxWidth: 400
        spacing: 6
        visible: status !== ""
        Item {
            width: 14
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                visible: statusLine.status === "checking"
                anchors.centerIn: parent
                width: 9; height: 9; radius: 4.5
                color: Theme.dim
            }
            Text {
                visible: statusLine.status !== "checking"
                anchors.centerIn: parent
                text: statusLine.status === "online" ? "✓" : "✕"
                color: statusLine.status === "online" ? Theme.payText : Theme.danger
                font.pixelSize: Theme.fsBody
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
        }
        Text {
            width: Math.min(implicitWidth, parent.maxWidth - 20)
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text
            wrapMode: Text.Wrap
            color: parent.status === "online" ? Theme.payText : parent.status === "offline" ? Theme.danger
                                                                                            : Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
    }

    component FieldLabel: Text {
        color: Theme.muted
        font.pixelSize: Theme.fsLabel
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }

    component Hint: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: Theme.fsHint
        font.family: Theme.fontFamily
    }

    // --- the list ---------------------------------------------------------------------------------
    Column {
        objectName: "terminalList"
        visible: !panel.model.formOpen
        width: parent.width
        spacing: 10

        Text {
            objectName: "termNone"
            visible: panel.model.count === 0
            width: parent.width
            wrapMode: Text.Wrap
            text: Tr.t("termNone")
            color: Theme.muted
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Repeater {
            model: panel.model
            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                required property string provider
                required property string bankLabel
                required property string address
                required property string status
                required property string statusText
                objectName: "terminalRow" + index
                width: parent.width
                height: rowContent.implicitHeight + 24
                radius: Theme.radius
                color: Theme.field
                border.color: Theme.border

                Column {
                    id: rowContent
                    anchors.left: parent.left
                    anchors.right: rowButtons.left
                    anchors.leftMargin: 14
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Row {
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, rowContent.width - rowTag.width - 8)
                            elide: Text.ElideRight
                            text: row.name
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        BankTag {
                            id: rowTag
                            anchors.verticalCenter: parent.verticalCenter
                            provider: row.provider
                            label: row.bankLabel
                        }
                    }
                    Text {
                        text: row.address
                        color: Theme.muted
                        font.pixelSize: Theme.fsLabel
                        font.family: "DejaVu Sans Mono"
                    }
                    StatusLine {
                        objectName: "terminalStatus" + row.index
                        maxWidth: parent.width
                        status: row.status
                        text: row.statusText
                    }
                }
                Row {
                    id: rowButtons
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    KButton {
                        objectName: "termTest" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("termTest")
                        onClicked: panel.model.test(row.index)
                    }
                    IconButton {
                        objectName: "termEdit" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: "✎"
                        accessibleName: Tr.t("termEdit")
                        onClicked: panel.model.edit(row.index)
                    }
                    IconButton {
                        objectName: "termDelete" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: "✕"
                        glyphColor: Theme.danger
                        accessibleName: Tr.t("delete")
                        onClicked: panel.model.remove(row.index)
                    }
                }
            }
        }
        KButton {
            objectName: "termAddButton"
            text: "+ " + Tr.t("termAdd")
            onClicked: panel.model.add()
        }
    }

    // --- the form ---------------------------------------------------------------------------------
    Column {
        objectName: "terminalForm"
        visible: panel.model.formOpen
        width: parent.width
        spacing: 12
        // A form opened afresh starts with no field in focus (nor the one of the last form).
        onVisibleChanged: if (visible) forceActiveFocus()

        Item {
            width: parent.width
            height: formBack.height
            KButton {
                id: formBack
                objectName: "termFormBack"
                text: "← " + Tr.t("back")
                onClicked: panel.model.cancelForm()
            }
            Text {
                objectName: "termFormTitle"
                anchors.left: formBack.right
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: panel.model.formTitleKey === "" ? "" : Tr.t(panel.model.formTitleKey)
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.bold: true
                font.family: Theme.fontFamily
            }
        }

        Row {
            width: parent.width
            spacing: 12
            Column {
                width: 280
                spacing: 6
                FieldLabel { text: Tr.t("termBank") }
                SegmentedChoice {
                    name: "termBank"
                    width: parent.width
                    options: [{ value: "halyk", label: "Halyk" }, { value: "kaspi", label: "Kaspi" }]
                    current: panel.model.formProvider
                    onChosen: value => panel.model.formProvider = value
                }
            }
            Column {
                width: parent.width - 280 - parent.spacing
                spacing: 6
                FieldLabel { text: Tr.t("termName") }
                KTextField {
                    objectName: "termNameField"
                    width: parent.width
                    placeholderText: panel.model.formNameHint
                    text: panel.model.formName
                    onTextEdited: panel.model.formName = text
                }
            }
        }

        Row {
            width: parent.width
            spacing: 12
            Column {
                width: parent.width - portColumn.width - parent.spacing
                spacing: 6
                FieldLabel { text: Tr.t("ipAddress") }
                KTextField {
                    id: hostField
                    objectName: "termHostField"
                    width: parent.width
                    placeholderText: "192.168.1.50"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferNumbers
                    text: panel.model.formHost
                    // The model drops the spaces; the field shows what it kept.
                    onTextEdited: {
                        panel.model.formHost = text;
                        if (text !== panel.model.formHost)
                            text = panel.model.formHost;
                    }
                }
            }
            Column {
                id: portColumn
                width: 140
                spacing: 6
                FieldLabel { text: Tr.t("port") }
                KTextField {
                    objectName: "termPortField"
                    width: parent.width
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                    text: panel.model.formPort
                    onTextEdited: panel.model.formPort = text
                }
            }
        }
        Hint {
            objectName: "termBankHint"
            text: panel.model.formBankHintKey === "" ? "" : Tr.t(panel.model.formBankHintKey)
        }

        // Kaspi: the integration protection and the linking.
        Column {
            visible: panel.model.formProvider === "kaspi"
            width: parent.width
            spacing: 10
            SwitchRow {
                objectName: "termSecureSwitch"
                width: parent.width
                label: Tr.t("termKaspiSecure")
                checked: panel.model.formSecure
                onToggled: on => panel.model.formSecure = on
            }
            Column {
                visible: panel.model.formSecure
                width: parent.width
                spacing: 10
                Hint { text: Tr.t("termKaspiRegisterHint") }
                Flow {
                    width: parent.width
                    spacing: 12
                    KButton {
                        objectName: "termLinkButton"
                        role: "primary"
                        enabled: !panel.model.linking
                        text: panel.model.formLinkKey === "" ? "" : Tr.t(panel.model.formLinkKey)
                        onClicked: panel.model.link()
                    }
                    StatusLine {
                        objectName: "termTokenTill"
                        height: Theme.controlHeight
                        visible: panel.model.formTokenTill !== ""
                        status: "online"
                        text: panel.model.formTokenTill
                    }
                }
            }
        }

        StatusLine {
            objectName: "termFormStatus"
            maxWidth: parent.width
            status: panel.model.formStatus
            text: panel.model.formStatusText
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.rowLine
        }
        Item {
            width: parent.width
            height: Theme.dialogFooterButton
            KButton {
                objectName: "termFormTest"
                anchors.left: parent.left
                height: parent.height
                text: Tr.t("termTest")
                enabled: panel.model.formStatus !== "checking"
                onClicked: panel.model.testForm()
            }
            Row {
                anchors.right: parent.right
                height: parent.height
                spacing: 10
                KButton {
                    objectName: "termFormCancel"
                    height: parent.height
                    width: Math.max(implicitWidth, 140)
                    text: Tr.t("cancel")
                    onClicked: panel.model.cancelForm()
                }
                KButton {
                    objectName: "termFormSave"
                    height: parent.height
                    width: Math.max(implicitWidth, 140)
                    role: "primary"
                    text: Tr.t("save")
                    onClicked: panel.model.saveForm()
                }
            }
        }
    }
}
