import QtQuick

// A 44 × 44 button showing one glyph; it never takes the keyboard focus.
Rectangle {
    id: button

    property string glyph
    property string accessibleName
    property color glyphColor: Theme.muted
    signal clicked()

    width: Theme.iconButton
    height: Theme.iconButton
    radius: Theme.radius
    color: area.pressed ? Theme.brandSoft : area.containsMouse ? Theme.surface2 : "transparent"
    scale: area.pressed ? Theme.pressedScale : 1
    Behavior on scale { NumberAnimation { duration: Theme.pressMs } }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    Text {
        anchors.centerIn: parent
        text: button.glyph
        color: button.glyphColor
        font.pixelSize: Theme.fsTitle
        font.family: Theme.fontFamily
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
