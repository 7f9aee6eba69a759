import QtQuick

// A label with an optional hint under it and an on/off switch on the right; the whole row toggles.
Item {
    id: row

    property string label
    property string hint
    property bool checked
    signal toggled(bool checked)

    implicitHeight: Math.max(texts.implicitHeight, Theme.switchHeight) + 8
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checked: checked

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.label
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Text {
            visible: row.hint !== ""
            width: parent.width
            text: row.hint
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: Theme.fsHint
            font.family: Theme.fontFamily
        }
    }

    Rectangle {
        id: track
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.switchWidth
        height: Theme.switchHeight
        radius: height / 2
        color: row.checked ? Theme.brand : Theme.dashed
        Behavior on color { ColorAnimation { duration: Theme.pressMs } }
        Rectangle {
            width: Theme.switchKnob
            height: Theme.switchKnob
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: row.checked ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { NumberAnimation { duration: Theme.pressMs } }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.toggled(!row.checked)
    }
}
