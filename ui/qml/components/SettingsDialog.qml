import QtQuick
import Kassa.Ui

// The till's settings: general, printer, customer display and more tabs over an edited copy that is stored only by
// "save". Open it with `app` (the application root) and `cashier` (the logged-in cashier record):
//     SettingsDialog { id: settings; app: sale.app; cashier: sale.cashier }   settings.open()
ModalDialog {
    id: dialog

    required property QtObject app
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
        cashier: dialog.cashier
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
        Repeater {
            model: [ { value: "general", label: Tr.t("tabGeneral"), glyph: "⚙" },
                     { value: "printer", label: Tr.t("tabPrinter"), glyph: "" },
                     { value: "display", label: Tr.t("tabDisplay"), glyph: "" },
                     { value: "more", label: Tr.t("tabMore"), glyph: "⋯" } ]
            delegate: Rectangle {
                id: tab
                required property var modelData
                readonly property bool on: form.tab === modelData.value
                objectName: "tab_" + modelData.value
                width: (tabs.width - tabs.spacing * 3) / 4
                height: Theme.segmentHeight + 4
                radius: Theme.radius
                color: on ? Theme.brandSoft : tabArea.pressed ? Theme.surface2 : Theme.surface
                border.width: on ? 2 : 1
                border.color: on ? Theme.brand : Theme.border
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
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

    component Heading: Text {
        width: parent ? parent.width : 0
        topPadding: 6
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: Theme.fsLabel
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
    // "Чеки: 2, Операции ящика: 1": what has not reached the server, for the questions before demo
    // mode or unlinking.
    function unsentLine() {
        const parts = [];
        for (const kind of dialog.app.backlog)
            if (kind.unsent > 0)
                parts.push(Tr.t(Tr.backlogKey(kind.kind), { n: kind.unsent }));
        return parts.join(", ");
    }

    component Hint: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: Theme.fsHint
        font.family: Theme.fontFamily
    }
    // One of a list of things to choose (a serial port, a monitor), ticked when chosen.
    component PickRow: Rectangle {
        id: pickRow
        property string label
        property bool on: false
        signal picked()
        width: parent ? parent.width : 0
        height: Theme.controlHeight
        radius: Theme.radius
        color: on ? Theme.brandSoft : Theme.field
        border.width: 1
        border.color: on ? Theme.brand : Theme.border
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: on
        Text {
            anchors.left: parent.left
            anchors.right: pickTick.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: pickRow.label
            elide: Text.ElideRight
            color: pickRow.on ? Theme.brandText : Theme.text
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Text {
            id: pickTick
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: pickRow.on ? "✓" : ""
            color: Theme.brandText
            font.pixelSize: Theme.fsTitle
            font.family: Theme.fontFamily
        }
        MouseArea {
            anchors.fill: parent
            onClicked: pickRow.picked()
        }
    }
    component PrinterIcon: Item {
        property color color: Theme.muted
        width: 20
        height: 18
        Rectangle { x: 5; y: 0; width: 10; height: 6; color: "transparent"; border.color: parent.color; border.width: 2 }
        Rectangle { x: 0; y: 5; width: 20; height: 8; radius: 2; color: parent.color }
        Rectangle { x: 5; y: 10; width: 10; height: 8; color: Theme.surface; border.color: parent.color; border.width: 2 }
    }

    Component {
        id: generalTab
        Column {
            spacing: 10

            Heading { text: Tr.t("language") }
            SegmentedChoice {
                name: "langChoice"
                width: parent.width
                options: [ { value: "kk", label: "Қазақша" }, { value: "ru", label: "Русский" } ]
                current: form.lang
                onChosen: value => form.lang = value
            }

            Heading { text: Tr.t("theme") }
            SegmentedChoice {
                name: "themeChoice"
                width: parent.width
                options: [ { value: "light", label: Tr.t("themeLight"), glyph: "☀" },
                           { value: "dark", label: Tr.t("themeDark"), glyph: "☾" } ]
                current: form.theme
                onChosen: value => form.theme = value
            }

            Heading { text: Tr.t("device") }
            SegmentedChoice {
                name: "deviceChoice"
                width: parent.width
                options: [ { value: true, label: Tr.t("touch") }, { value: false, label: Tr.t("nonTouch") } ]
                current: form.touch
                onChosen: value => form.touch = value
            }
            Hint { text: Tr.t("touchHint") }

            SwitchRow {
                objectName: "fastMode"
                width: parent.width
                label: Tr.t("fastMode")
                hint: Tr.t("fastModeHint")
                checked: form.fastMode
                onToggled: checked => form.fastMode = checked
            }

            // For a computer that is only a till: the window fills the screen and opens by itself.
            SwitchRow {
                objectName: "fullScreen"
                width: parent.width
                label: Tr.t("fullScreen")
                hint: Tr.t("fullScreenHint")
                checked: form.fullScreen
                onToggled: checked => form.fullScreen = checked
            }

            SwitchRow {
                objectName: "autostart"
                width: parent.width
                label: Tr.t("autostart")
                hint: Tr.t("autostartHint")
                checked: form.autostart
                onToggled: checked => form.autostart = checked
            }

            KButton {
                objectName: "minimize"
                visible: form.canMinimize
                text: Tr.t("minimize")
                onClicked: form.minimize()
            }
        }
    }

    Component {
        id: printerTab
        Column {
            spacing: 10

            Heading { text: Tr.t("printerTitle") }
            SegmentedChoice {
                name: "kindChoice"
                width: parent.width
                options: [ { value: "none", label: Tr.t("prNone") }, { value: "system", label: Tr.t("prSystem") },
                           { value: "network", label: Tr.t("prNetwork") }, { value: "path", label: Tr.t("prPort") } ]
                current: form.printerKind
                onChosen: value => form.printerKind = value
            }

            // System: the printers the system knows, or a free name when it listed none.
            Column {
                visible: form.printerKind === "system"
                width: parent.width
                spacing: 6
                Heading { text: Tr.t("systemPrinter") }
                Repeater {
                    model: form.systemPrinters
                    delegate: Rectangle {
                        id: printerRow
                        required property string modelData
                        required property int index
                        readonly property bool on: form.printerName === modelData
                        objectName: "printer_" + index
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
                            onClicked: form.printerName = printerRow.modelData
                        }
                    }
                }
                KTextField {
                    objectName: "nameField"
                    visible: form.systemPrinters.length === 0
                    width: parent.width
                    placeholderText: Tr.t("printerName")
                    text: form.printerName
                    onTextEdited: form.printerName = text
                }
            }

            // Network: address and port.
            Row {
                visible: form.printerKind === "network"
                width: parent.width
                spacing: 10
                Column {
                    width: parent.width - portColumn.width - parent.spacing
                    spacing: 6
                    Heading { text: Tr.t("ipAddress") }
                    KTextField {
                        objectName: "hostField"
                        width: parent.width
                        text: form.printerHost
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferNumbers
                        onTextEdited: form.printerHost = text
                    }
                }
                Column {
                    id: portColumn
                    width: 140
                    spacing: 6
                    Heading { text: Tr.t("port") }
                    KTextField {
                        objectName: "portField"
                        width: parent.width
                        text: form.portText
                        inputMethodHints: Qt.ImhDigitsOnly
                        onTextEdited: form.portText = text
                    }
                }
            }

            // Path: a serial port or a device file.
            Column {
                visible: form.printerKind === "path"
                width: parent.width
                spacing: 6
                Heading { text: Tr.t("portPath") }
                KTextField {
                    objectName: "pathField"
                    inputMethodHints: Qt.ImhLatinOnly | Qt.ImhNoAutoUppercase
                    width: parent.width
                    text: form.printerPath
                    onTextEdited: form.printerPath = text
                }
            }

            Heading { text: Tr.t("tape") }
            SegmentedChoice {
                name: "paperChoice"
                width: parent.width
                options: [ { value: 58, label: "58 мм" }, { value: 80, label: "80 мм" } ]
                current: form.paperWidth
                onChosen: value => form.paperWidth = value
            }

            SwitchRow {
                objectName: "autoPrint"
                width: parent.width
                label: Tr.t("autoPrint")
                checked: form.autoPrint
                onToggled: checked => form.autoPrint = checked
            }
            SwitchRow {
                objectName: "printSessionReport"
                width: parent.width
                label: Tr.t("printSessionReport")
                checked: form.printSessionReport
                onToggled: checked => form.printSessionReport = checked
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
                        enabled: form.canTestPrint
                        onClicked: form.testPrint()
                    }
                    Hint { text: Tr.t("testPreview", { mm: form.paperWidth }) }
                }
                Rectangle {
                    id: paper
                    // Both papers at one scale, so 58 mm looks as much narrower as it is.
                    readonly property real dotScale: 0.5
                    width: (form.previewSize.width > 0 ? form.previewSize.width : 576) * dotScale + 2
                    height: (form.previewSize.height > 0 ? form.previewSize.height : 560) * dotScale + 2
                    color: "white"
                    border.color: Theme.border
                    RasterImage {
                        objectName: "preview"
                        x: 1
                        y: 1
                        width: parent.width - 2
                        height: parent.height - 2
                        image: form.preview
                    }
                }
            }
        }
    }

    component DisplayIcon: Item {
        property color color: Theme.muted
        width: 20
        height: 18
        Rectangle { x: 0; y: 0; width: 20; height: 11; radius: 2; color: "transparent"; border.color: parent.color; border.width: 2 }
        Rectangle { x: 9; y: 11; width: 2; height: 5; color: parent.color }
        Rectangle { x: 5; y: 16; width: 10; height: 2; color: parent.color }
    }

    Component {
        id: displayTab
        Column {
            id: displayPanel
            readonly property QtObject section: form.display
            spacing: 10

            Heading { text: Tr.t("vfdTitle") }
            SwitchRow {
                objectName: "vfdEnabled"
                width: parent.width
                label: Tr.t("vfdEnabled")
                checked: displayPanel.section.enabled
                onToggled: checked => displayPanel.section.enabled = checked
            }

            Heading { text: Tr.t("vfdKind") }
            SegmentedChoice {
                name: "vfdKind"
                width: parent.width
                options: [{ value: "pole", label: Tr.t("vfdKindPole") }, { value: "screen", label: Tr.t("vfdKindScreen") }]
                current: displayPanel.section.kind
                onChosen: value => displayPanel.section.kind = value
            }

            Column {
                id: screenPart
                // The monitors as the system lists them; the till's own window is on the first unless moved.
                readonly property var screens: Qt.application.screens
                readonly property string tillScreen: Screen.name
                visible: displayPanel.section.kind === "screen"
                width: parent.width
                spacing: 10
                Heading { text: Tr.t("vfdScreen") }
                Repeater {
                    model: screenPart.screens
                    delegate: PickRow {
                        required property var modelData
                        required property int index
                        objectName: "vfdScreen_" + index
                        label: (modelData.name || Tr.t("vfdScreen") + " " + (index + 1)) + " · " + modelData.width + "×" + modelData.height
                            + (modelData.manufacturer ? " · " + modelData.manufacturer + " " + modelData.model : "")
                        on: displayPanel.section.screen === modelData.name
                        onPicked: displayPanel.section.screen = modelData.name
                    }
                }
                Hint {
                    objectName: "vfdScreenSame"
                    visible: displayPanel.section.screen === screenPart.tillScreen
                        && Array.prototype.some.call(screenPart.screens, screen => screen.name === displayPanel.section.screen)
                    text: Tr.t("vfdScreenSame")
                    color: Theme.warnText
                }
                Hint { text: Tr.t("vfdScreenHint") }
            }

            Column {
                visible: displayPanel.section.kind === "pole"
                width: parent.width
                spacing: 10

                Item {
                    width: parent.width
                    height: refreshPorts.height
                    Heading {
                        anchors.left: parent.left
                        anchors.right: refreshPorts.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("vfdPort")
                    }
                    KButton {
                        id: refreshPorts
                        objectName: "vfdRefresh"
                        anchors.right: parent.right
                        text: "⟳  " + Tr.t("vfdRefresh")
                        onClicked: displayPanel.section.refreshPorts()
                    }
                }
                Hint {
                    objectName: "vfdNoPorts"
                    visible: displayPanel.section.portsLoaded && displayPanel.section.ports.length === 0
                    text: Tr.t("vfdNoPorts")
                }
                Repeater {
                    model: displayPanel.section.ports
                    delegate: PickRow {
                        required property var modelData
                        required property int index
                        objectName: "vfdPort_" + index
                        label: modelData.label
                        on: displayPanel.section.port === modelData.name
                        onPicked: displayPanel.section.choosePort(modelData.name)
                    }
                }
                KTextField {
                    objectName: "vfdPortField"
                    width: parent.width
                    placeholderText: "COM3 / /dev/cu.usbserial-…"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    text: displayPanel.section.portText
                    onTextEdited: displayPanel.section.portText = text
                    onEditingFinished: displayPanel.section.commitPortText()
                }

                Heading { text: Tr.t("vfdBaud") }
                SegmentedChoice {
                    name: "vfdBaud"
                    width: parent.width
                    options: displayPanel.section.bauds
                    current: displayPanel.section.baud
                    onChosen: value => displayPanel.section.baud = value
                }

                Heading { text: Tr.t("vfdProtocol") }
                // Six command sets in two rows of three, so their labels stay whole.
                SegmentedChoice {
                    name: "vfdProtocol"
                    width: parent.width
                    options: displayPanel.section.protocols.slice(0, 3)
                    current: displayPanel.section.protocol
                    onChosen: value => displayPanel.section.protocol = value
                }
                SegmentedChoice {
                    name: "vfdProtocol"
                    width: parent.width
                    options: displayPanel.section.protocols.slice(3)
                    current: displayPanel.section.protocol
                    onChosen: value => displayPanel.section.protocol = value
                }

                Column {
                    visible: !displayPanel.section.isLed
                    width: parent.width
                    spacing: 10
                    Heading { text: Tr.t("vfdCharset") }
                    SegmentedChoice {
                        name: "vfdCharset"
                        width: parent.width
                        options: displayPanel.section.charsets
                        current: displayPanel.section.charset
                        onChosen: value => displayPanel.section.charset = value
                    }
                    SwitchRow {
                        objectName: "vfdUpper"
                        width: parent.width
                        label: Tr.t("vfdUpper")
                        checked: displayPanel.section.upper
                        onToggled: checked => displayPanel.section.upper = checked
                    }
                }

                Item { width: 1; height: 2 }
                Row {
                    visible: !displayPanel.section.detecting
                    spacing: 10
                    KButton {
                        objectName: "vfdTest"
                        text: Tr.t("vfdTest")
                        enabled: displayPanel.section.canTest
                        onClicked: displayPanel.section.test()
                    }
                    KButton {
                        objectName: "vfdAuto"
                        text: Tr.t("vfdAuto")
                        enabled: displayPanel.section.canTest
                        onClicked: displayPanel.section.detect()
                    }
                }

                // Detection: the installer watches the display and stops at the candidate that reads right.
                Rectangle {
                    objectName: "vfdDetect"
                    visible: displayPanel.section.detecting
                    width: parent.width
                    height: detectColumn.implicitHeight + 28
                    radius: Theme.radius
                    color: Theme.brandSoft
                    border.color: Theme.brand
                    Column {
                        id: detectColumn
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 10
                        Text {
                            width: parent.width
                            text: Tr.t("vfdAutoHint")
                            wrapMode: Text.Wrap
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "vfdCandidate"
                            width: parent.width
                            text: displayPanel.section.candidateLine
                            color: Theme.brandText
                            font.pixelSize: Theme.fsTitle
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Row {
                            spacing: 10
                            KButton {
                                objectName: "vfdThis"
                                role: "primary"
                                text: Tr.t("vfdThis")
                                onClicked: displayPanel.section.takeCandidate()
                            }
                            KButton {
                                objectName: "vfdStop"
                                text: Tr.t("vfdStop")
                                onClicked: displayPanel.section.stopDetecting()
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: moreTab
        Column {
            id: morePanel
            // Entering demo mode with records still unsent asks first, naming them.
            property bool demoAsk: false
            spacing: 10

            Heading { text: Tr.t("demoTitle") }
            Hint {
                objectName: "demoHint"
                text: form.demo ? Tr.t("demoOnHint") : Tr.t("demoHint")
                font.pixelSize: Theme.fsLabel
            }
            KButton {
                id: demoButton
                objectName: "demoButton"
                text: form.demo ? Tr.t("demoExit") : Tr.t("demoStart")
                leftPadding: Theme.controlPadding + demoTag.width + 10
                visible: !morePanel.demoAsk
                onClicked: {
                    if (!form.demo && dialog.app.unsentTotal > 0)
                        morePanel.demoAsk = true;
                    else
                        form.toggleDemo();
                }
                Rectangle {
                    id: demoTag
                    x: Theme.controlPadding
                    anchors.verticalCenter: parent.verticalCenter
                    width: demoText.implicitWidth + 12
                    height: 22
                    radius: 5
                    color: Theme.demoTag
                    Text {
                        id: demoText
                        anchors.centerIn: parent
                        text: "DEMO"
                        color: "#1c1917"
                        font.pixelSize: Theme.fsHint
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                }
            }

            Rectangle {
                objectName: "demoAsk"
                visible: morePanel.demoAsk
                width: parent.width
                height: demoAskColumn.implicitHeight + 28
                radius: Theme.radius
                color: Theme.warnSoft
                Column {
                    id: demoAskColumn
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 12
                    Text {
                        objectName: "demoAskText"
                        width: parent.width
                        text: Tr.t("backlogAsk", { list: dialog.unsentLine() })
                        wrapMode: Text.Wrap
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.family: Theme.fontFamily
                    }
                    Row {
                        spacing: 10
                        KButton {
                            objectName: "demoAskNo"
                            text: Tr.t("no")
                            onClicked: morePanel.demoAsk = false
                        }
                        KButton {
                            objectName: "demoAskYes"
                            role: "primary"
                            text: Tr.t("demoStart")
                            onClicked: form.toggleDemo()
                        }
                    }
                }
            }

            Heading { text: Tr.t("catalog") }
            Text {
                objectName: "catalogLine"
                width: parent.width
                text: form.catalogLine
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            KButton {
                objectName: "refreshNow"
                text: "⟳  " + Tr.t("refreshNow")
                enabled: !form.busy
                onClicked: form.refreshNow()
            }

            // What has not reached the server yet, by kind, and each record it refused with its message.
            Column {
                objectName: "backlogSection"
                visible: dialog.app.unsentTotal > 0
                width: parent.width
                spacing: 6
                Heading { text: Tr.t("backlogTitle") }
                Repeater {
                    model: dialog.app.backlog
                    delegate: Column {
                        id: kindColumn
                        required property var modelData
                        readonly property string key: Tr.backlogKey(modelData.kind)
                        objectName: "backlog_" + modelData.kind
                        visible: modelData.unsent > 0
                        width: parent.width
                        spacing: 2
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: Tr.t(key, { n: modelData.unsent }) + " · "
                                  + Tr.t("backlogOldest", { at: modelData.oldestText })
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Repeater {
                            model: modelData.refused
                            delegate: Text {
                                required property var modelData
                                width: parent.width
                                wrapMode: Text.Wrap
                                // A session event is told by its time alone.
                                text: (kindColumn.modelData.kind === "sessionEvents" ? ""
                                       : (modelData.what === "set" ? Tr.t("drawerOpening")
                                          : modelData.what === "in" ? Tr.t("drawerIn")
                                          : modelData.what === "out" ? Tr.t("drawerOut") : modelData.what) + " · ")
                                      + modelData.atText + " — " + modelData.message
                                color: Theme.danger
                                font.pixelSize: Theme.fsLabel
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
            }

            // Records the server refused for good stay visible and can be sent again by hand.
            Column {
                objectName: "syncErrorsSection"
                visible: dialog.app.syncErrorCount > 0
                width: parent.width
                spacing: 10
                Text {
                    objectName: "syncErrors"
                    width: parent.width
                    text: Tr.t("syncErrors", { n: dialog.app.syncErrorCount, msg: dialog.app.syncErrorMessage })
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
                KButton {
                    objectName: "resendErrors"
                    text: Tr.t("resendErrors")
                    onClicked: dialog.app.resendErrors()
                }
            }

            Column {
                objectName: "unlinkSection"
                visible: form.isOwner
                width: parent.width
                spacing: 10
                Heading { text: Tr.t("unlinkTitle") }
                KButton {
                    objectName: "unlink"
                    visible: !form.unlinkConfirm
                    role: "danger"
                    text: Tr.t("unlink")
                    onClicked: form.askUnlink()
                }
                Rectangle {
                    visible: form.unlinkConfirm
                    width: parent.width
                    height: confirmColumn.implicitHeight + 28
                    radius: Theme.radius
                    color: Theme.dangerSoft
                    border.color: Theme.dangerBorder
                    Column {
                        id: confirmColumn
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        Text {
                            width: parent.width
                            text: Tr.t("unlinkConfirm")
                            wrapMode: Text.Wrap
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "unlinkUnsent"
                            visible: dialog.app.unsentTotal > 0
                            width: parent.width
                            text: Tr.t("backlogTitle") + ": " + dialog.unsentLine()
                            wrapMode: Text.Wrap
                            color: Theme.danger
                            font.pixelSize: Theme.fsBody
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Row {
                            spacing: 10
                            KButton {
                                objectName: "unlinkNo"
                                text: Tr.t("no")
                                onClicked: form.cancelUnlink()
                            }
                            KButton {
                                objectName: "unlinkYes"
                                role: "danger"
                                text: Tr.t("unlinkYes")
                                onClicked: form.confirmUnlink()
                            }
                        }
                    }
                }
            }
        }
    }
}
