import QtQuick
import Kassa.Ui

// The till's settings: general, printer, customer display and more tabs over an edited copy that is stored only by
// "save". Each tab is a file of its own (SettingsGeneralTab, SettingsPrinterTab, SettingsDisplayTab,
// SettingsMoreTab). Open it with `app` (the application root) and `cashier` (the logged-in cashier record):
//     SettingsDialog { id: settings; app: sale.app; cashier: sale.cashier }   settings.open()
ModalDialog {
    id: dialog

    required property ApplicationRoot app
    property var cashier: ({})

    objectName: "settingsDialog"
    title: Tr.t("settingsTitle")
    dialogWidth: 660
    steadyHeight: true
    minHeight: 640

    readonly property alias settingsForm: form

    SettingsForm {
        id: form
        app: dialog.app
        // QJsonObject is no QML type to the linter of this Qt version.
        cashier: dialog.cashier // qmllint disable
        onToast: (kind, text) => Toasts.show(text, kind, "", undefined)
        onCloseRequested: dialog.close()
    }

    Connections {
        target: dialog
        function onOpenedChanged() {
            if (dialog.opened)
                form.begin();
            else
                form.display.stopDetecting();
        }
    }

    // Tabs: a row of equal buttons, each with an icon.
    Row {
        id: tabs
        width: parent.width
        spacing: 8
        // qmllint disable unqualified
        Repeater {
            model: [ { value: "general", label: Tr.t("tabGeneral"), glyph: "⚙" },
                     { value: "printer", label: Tr.t("tabPrinter"), glyph: "" },
                     { value: "display", label: Tr.t("tabDisplay"), glyph: "" },
                     { value: "more", label: Tr.t("tabMore"), glyph: "⋯" } ]
            delegate: Rectangle {
                id: tab
                required property var modelData
                readonly property bool on: form.tab === tab.modelData.value
                objectName: "tab_" + tab.modelData.value
                width: (tabs.width - tabs.spacing * 3) / 4
                height: Theme.segmentHeight + 4
                radius: Theme.radius
                color: on ? Theme.brandSoft : tabArea.pressed ? Theme.surface2 : Theme.surface
                border.width: on ? 2 : 1
                border.color: on ? Theme.brand : Theme.border
                Accessible.role: Accessible.PageTab
                Accessible.name: tab.modelData.label
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        visible: tab.modelData.glyph !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.glyph
                        color: tab.on ? Theme.brandText : Theme.muted
                        font.pixelSize: Theme.fsTitle
                        font.family: Theme.fontFamily
                    }
                    PrinterIcon {
                        visible: tab.modelData.value === "printer"
                        anchors.verticalCenter: parent.verticalCenter
                        color: tab.on ? Theme.brandText : Theme.muted
                    }
                    DisplayIcon {
                        visible: tab.modelData.value === "display"
                        anchors.verticalCenter: parent.verticalCenter
                        color: tab.on ? Theme.brandText : Theme.muted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.label
                        color: tab.on ? Theme.brandText : Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: tab.on ? Font.DemiBold : Font.Normal
                        font.family: Theme.fontFamily
                    }
                }
                MouseArea {
                    id: tabArea
                    anchors.fill: parent
                    onClicked: form.tab = tab.modelData.value
                }
            }
        }
        // qmllint enable unqualified
    }

    Item { width: 1; height: 4 }

    // The panel is built anew on every switch; the edited copy lives in the form.
    Loader {
        id: panel
        objectName: "settingsPanel"
        width: parent.width
        active: dialog.opened
        sourceComponent: form.tab === "printer" ? printerTab : form.tab === "display" ? displayTab
                         : form.tab === "more" ? moreTab : generalTab
    }

    footer: [
        KButton {
            objectName: "cancel"
            text: Tr.t("cancel")
            implicitHeight: Theme.dialogFooterButton
            onClicked: dialog.close()
        },
        KButton {
            objectName: "save"
            role: "primary"
            text: Tr.t("save")
            implicitHeight: Theme.dialogFooterButton
            onClicked: form.save()
        }
    ]

    // The icons of the printer and display tabs.
    component PrinterIcon: Item {
        property color color: Theme.muted
        width: 20
        height: 18
        Rectangle { x: 5; y: 0; width: 10; height: 6; color: "transparent"; border.color: parent.color; border.width: 2 }
        Rectangle { x: 0; y: 5; width: 20; height: 8; radius: 2; color: parent.color }
        Rectangle { x: 5; y: 10; width: 10; height: 8; color: Theme.surface; border.color: parent.color; border.width: 2 }
    }
    component DisplayIcon: Item {
        property color color: Theme.muted
        width: 20
        height: 18
        Rectangle { x: 0; y: 0; width: 20; height: 11; radius: 2; color: "transparent"; border.color: parent.color; border.width: 2 }
        Rectangle { x: 9; y: 11; width: 2; height: 5; color: parent.color }
        Rectangle { x: 5; y: 16; width: 10; height: 2; color: parent.color }
    }

    // A bound component cannot be made by the Loader here (Qt 6.4): these reach the dialog unbound.
    // qmllint disable unqualified
    Component {
        id: generalTab
        SettingsGeneralTab { form: dialog.settingsForm }
    }
    Component {
        id: printerTab
        SettingsPrinterTab { form: dialog.settingsForm }
    }
    Component {
        id: displayTab
        SettingsDisplayTab { form: dialog.settingsForm }
    }
    Component {
        id: moreTab
        SettingsMoreTab { form: dialog.settingsForm; app: dialog.app }
    }
    // qmllint enable unqualified
}
