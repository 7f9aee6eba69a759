pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The settings dialog's customer display tab: a pole display on a serial port (port, speed, command
// set, characters, test and detection) or a second monitor. `form` is the dialog's SettingsForm.
Column {
    id: displayPanel

    required property SettingsForm form
    readonly property DisplaySection section: displayPanel.form.display
    spacing: 10

    // The command sets from `from` up to `to`, for a row of them.
    function protocolRow(from, to) {
        const row = [];
        const all = displayPanel.section.protocols;
        for (let i = from; i < to && i < all.length; ++i)
            row.push(all[i]);
        return row;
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

    SettingsHeading { text: Tr.t("vfdTitle") }
    SwitchRow {
        objectName: "vfdEnabled"
        width: parent.width
        label: Tr.t("vfdEnabled")
        checked: displayPanel.section.enabled
        onToggled: checked => displayPanel.section.enabled = checked
    }

    SettingsHeading { text: Tr.t("vfdKind") }
    SegmentedChoice {
        name: "vfdKind"
        width: parent.width
        options: [{ value: "pole", label: Tr.t("vfdKindPole") }, { value: "screen", label: Tr.t("vfdKindScreen") }]
        current: displayPanel.section.kind
        onChosen: value => displayPanel.section.kind = value
    }

    Column {
        id: screenPart
        // The monitors as the system lists them, told apart by position and size (two of one model
        // share a name); the till's own window is on the first unless moved.
        readonly property var screens: Screens.all
        readonly property string tillKey: Screens.keyOfWindowScreen(Screen)
        readonly property int chosen: Screens.find(displayPanel.section.screen, tillKey)
        visible: displayPanel.section.kind === "screen"
        width: parent.width
        spacing: 10
        SettingsHeading { text: Tr.t("vfdScreen") }
        Repeater {
            model: screenPart.screens
            delegate: PickRow {
                required property var modelData
                required property int index
                objectName: "vfdScreen_" + index
                label: (index + 1) + ". " + (modelData.name || Tr.t("vfdScreen")) + " · " + modelData.width + "×" + modelData.height
                    + " · " + modelData.virtualX + ", " + modelData.virtualY
                    + (modelData.manufacturer ? " · " + modelData.manufacturer + " " + modelData.model : "")
                    + (Screens.keyAt(index) === screenPart.tillKey ? " · " + Tr.t("vfdScreenTill") : "")
                on: screenPart.chosen === index
                onPicked: displayPanel.section.screen = Screens.keyAt(index)
            }
        }
        SettingsHint {
            objectName: "vfdScreenSame"
            visible: screenPart.chosen >= 0 && Screens.keyAt(screenPart.chosen) === screenPart.tillKey
            text: Tr.t("vfdScreenSame")
            color: Theme.warnText
        }
        SettingsHint { text: Tr.t("vfdScreenHint") }
    }

    Column {
        visible: displayPanel.section.kind === "pole"
        width: parent.width
        spacing: 10

        Item {
            width: parent.width
            height: refreshPorts.height
            SettingsHeading {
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
        SettingsHint {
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
            // A device path: the on-screen keyboard opens on its Latin layout.
            inputMethodHints: Qt.ImhLatinOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            text: displayPanel.section.portText
            onTextEdited: displayPanel.section.portText = text
            onEditingFinished: displayPanel.section.commitPortText()
        }

        SettingsHeading { text: Tr.t("vfdBaud") }
        SegmentedChoice {
            name: "vfdBaud"
            width: parent.width
            options: displayPanel.section.bauds
            current: displayPanel.section.baud
            onChosen: value => displayPanel.section.baud = value
        }

        SettingsHeading { text: Tr.t("vfdProtocol") }
        // Six command sets in two rows of three, so their labels stay whole.
        SegmentedChoice {
            name: "vfdProtocol"
            width: parent.width
            options: displayPanel.protocolRow(0, 3)
            current: displayPanel.section.protocol
            onChosen: value => displayPanel.section.protocol = value
        }
        SegmentedChoice {
            name: "vfdProtocol"
            width: parent.width
            options: displayPanel.protocolRow(3, displayPanel.section.protocols.length)
            current: displayPanel.section.protocol
            onChosen: value => displayPanel.section.protocol = value
        }

        Column {
            visible: !displayPanel.section.isLed
            width: parent.width
            spacing: 10
            SettingsHeading { text: Tr.t("vfdCharset") }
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
