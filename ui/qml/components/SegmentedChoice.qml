pragma ComponentBehavior: Bound

import QtQuick

// A row of equal buttons of which one is chosen; each option may carry a glyph before its label.
// Options are { value, label, glyph? }; each button is named `<name>_<value>`. A label too long for
// its button wraps, and every button grows with the tallest label, rather than lose its end.
Row {
    id: choice

    property string name
    property var options: []
    property var current
    signal chosen(var value)
    property real labelHeight: 0

    spacing: 8

    Repeater {
        model: choice.options
        delegate: Rectangle {
            id: option
            required property var modelData
            readonly property bool on: modelData.value === choice.current
            objectName: choice.name + "_" + modelData.value
            width: (choice.width - choice.spacing * (choice.options.length - 1)) / choice.options.length
            height: Math.max(Theme.segmentHeight, choice.labelHeight + 14)
            radius: Theme.radius
            color: on ? Theme.brandFill : area.pressed ? Theme.brandSoft : Theme.field
            border.width: on ? 0 : 1
            border.color: Theme.border
            scale: area.pressed ? Theme.pressedScale : 1
            Behavior on scale { NumberAnimation { duration: Theme.pressMs } }

            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.label
            Accessible.checked: on

            Row {
                anchors.centerIn: parent
                spacing: 8
                Text {
                    id: glyphText
                    visible: !!option.modelData.glyph
                    anchors.verticalCenter: parent.verticalCenter
                    text: option.modelData.glyph || ""
                    color: option.on ? Theme.onBrand : Theme.muted
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
                // The label's one-line width is measured apart: a wrapping text's own implicit width
                // follows the width it is given. It is measured in the chosen label's bolder weight,
                // so choosing a button never makes its label wrap, even for a moment, and grow the row.
                TextMetrics {
                    id: labelMetrics
                    text: option.modelData.label
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fsLabel
                    font.weight: Font.DemiBold
                }
                Text {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(Math.ceil(labelMetrics.advanceWidth) + 1,
                                    option.width - 16 - (glyphText.visible ? glyphText.width + 8 : 0))
                    text: option.modelData.label
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    onHeightChanged: choice.labelHeight = Math.max(choice.labelHeight, height)
                    color: option.on ? Theme.onBrand : Theme.text
                    font.pixelSize: Theme.fsLabel
                    font.weight: option.on ? Font.DemiBold : Font.Normal
                    font.family: Theme.fontFamily
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: choice.chosen(option.modelData.value)
            }
        }
    }
}
