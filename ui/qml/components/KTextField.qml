import QtQuick
import QtQuick.Controls.Basic

// The till's text field: 48 px high, a brand border and a soft ring while focused.
TextField {
    id: field

    implicitHeight: Theme.fieldHeight
    leftPadding: Theme.fieldPadding
    rightPadding: Theme.fieldPadding
    color: Theme.text
    placeholderTextColor: Theme.muted
    selectionColor: Theme.brandSoft
    selectedTextColor: Theme.text
    font.pixelSize: Theme.fsBody
    font.family: Theme.fontFamily

    background: Rectangle {
        radius: Theme.radius
        color: Theme.field
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.brand : Theme.fieldBorder
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: Theme.radius + 4
            color: "transparent"
            border.width: 3
            border.color: Theme.brandSoft
            visible: field.activeFocus
            z: -1
        }
    }
}
