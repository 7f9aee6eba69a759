pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The settings dialog's printer tab: the kind of printer and where it is, the tape, printing after a
// sale and the test print beside its preview. `form` is the dialog's SettingsForm.
Column {
    id: printerPanel

    required property SettingsForm form
    spacing: 10

    SettingsHeading { text: Tr.t("printerTitle") }
    SegmentedChoice {
        name: "kindChoice"
        width: parent.width
        options: [ { value: "none", label: Tr.t("prNone") }, { value: "system", label: Tr.t("prSystem") },
                   { value: "network", label: Tr.t("prNetwork") }, { value: "path", label: Tr.t("prPort") } ]
        current: printerPanel.form.printerKind
        onChosen: value => printerPanel.form.printerKind = value
    }

    // System: the printers the system knows, or a free name when it listed none.
    Column {
        visible: printerPanel.form.printerKind === "system"
        width: parent.width
        spacing: 6
        SettingsHeading { text: Tr.t("systemPrinter") }
        Repeater {
            model: printerPanel.form.systemPrinters
            delegate: Rectangle {
                id: printerRow
                required property string modelData
                required property int index
                readonly property bool on: printerPanel.form.printerName === printerRow.modelData
                objectName: "printer_" + printerRow.index
                width: parent.width
                height: Theme.controlHeight
                radius: Theme.radius
                color: on ? Theme.brandSoft : Theme.field
                border.width: 1
                border.color: on ? Theme.brand : Theme.border
                Text {
                    anchors.left: parent.left
                    anchors.right: tick.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: printerRow.modelData !== "" ? printerRow.modelData : "—"
                    elide: Text.ElideRight
                    color: printerRow.on ? Theme.brandText : Theme.text
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
                Text {
                    id: tick
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: printerRow.on ? "✓" : ""
                    color: Theme.brandText
                    font.pixelSize: Theme.fsTitle
                    font.family: Theme.fontFamily
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: printerPanel.form.printerName = printerRow.modelData
                }
            }
        }
        KTextField {
            objectName: "nameField"
            visible: printerPanel.form.systemPrinters.length === 0
            width: parent.width
            placeholderText: Tr.t("printerName")
            text: printerPanel.form.printerName
            onTextEdited: printerPanel.form.printerName = text
        }
    }

    // Network: address and port.
    Row {
        visible: printerPanel.form.printerKind === "network"
        width: parent.width
        spacing: 10
        Column {
            width: parent.width - portColumn.width - parent.spacing
            spacing: 6
            SettingsHeading { text: Tr.t("ipAddress") }
            KTextField {
                objectName: "hostField"
                width: parent.width
                text: printerPanel.form.printerHost
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferNumbers
                onTextEdited: printerPanel.form.printerHost = text
            }
        }
        Column {
            id: portColumn
            width: 140
            spacing: 6
            SettingsHeading { text: Tr.t("port") }
            KTextField {
                objectName: "portField"
                width: parent.width
                text: printerPanel.form.portText
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: printerPanel.form.portText = text
            }
        }
    }

    // Path: a serial port or a device file.
    Column {
        visible: printerPanel.form.printerKind === "path"
        width: parent.width
        spacing: 6
        SettingsHeading { text: Tr.t("portPath") }
        KTextField {
            objectName: "pathField"
            inputMethodHints: Qt.ImhLatinOnly | Qt.ImhNoAutoUppercase
            width: parent.width
            text: printerPanel.form.printerPath
            onTextEdited: printerPanel.form.printerPath = text
        }
    }

    SettingsHeading { text: Tr.t("tape") }
    SegmentedChoice {
        name: "paperChoice"
        width: parent.width
        options: [ { value: 58, label: "58 мм" }, { value: 80, label: "80 мм" } ]
        current: printerPanel.form.paperWidth
        onChosen: value => printerPanel.form.paperWidth = value
    }

    SwitchRow {
        objectName: "autoPrint"
        width: parent.width
        label: Tr.t("autoPrint")
        checked: printerPanel.form.autoPrint
        onToggled: checked => printerPanel.form.autoPrint = checked
    }
    SwitchRow {
        objectName: "printSessionReport"
        width: parent.width
        label: Tr.t("printSessionReport")
        checked: printerPanel.form.printSessionReport
        onToggled: checked => printerPanel.form.printSessionReport = checked
    }

    // The test print beside the page it sends, drawn dot for dot at half size.
    Item { width: 1; height: 2 }
    Row {
        width: parent.width
        spacing: 16
        Column {
            width: parent.width - paper.width - parent.spacing
            spacing: 8
            KButton {
                objectName: "testPrint"
                width: parent.width
                text: Tr.t("testPrint")
                enabled: printerPanel.form.canTestPrint
                onClicked: printerPanel.form.testPrint()
            }
            SettingsHint { text: Tr.t("testPreview", { mm: printerPanel.form.paperWidth }) }
        }
        Rectangle {
            id: paper
            // Both papers at one scale, so 58 mm looks as much narrower as it is.
            readonly property real dotScale: 0.5
            width: (printerPanel.form.previewSize.width > 0 ? printerPanel.form.previewSize.width : 576) * dotScale + 2
            height: (printerPanel.form.previewSize.height > 0 ? printerPanel.form.previewSize.height : 560) * dotScale + 2
            color: "white"
            border.color: Theme.border
            RasterImage {
                objectName: "preview"
                x: 1
                y: 1
                width: parent.width - 2
                height: parent.height - 2
                // QImage is no QML type to the linter of this Qt version.
                image: printerPanel.form.preview // qmllint disable
            }
        }
    }
}
