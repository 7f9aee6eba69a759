import QtQuick
import QtQuick.Layouts

// One key of the numeric keypad: never takes the focus, shrinks a little while pressed.
Rectangle {
    id: key

    property string label
    property string accessibleName: label
    property bool primary: false
    property bool small: false
    signal tapped()

    Layout.fillWidth: true
    Layout.preferredHeight: Theme.keypadKey
    Layout.preferredWidth: 96
    radius: Theme.radius
    color: primary ? (area.pressed ? Theme.brandFillHover : Theme.brandFill)
                   : (area.pressed ? Theme.brandSoft : Theme.surface2)
    border.width: primary ? 0 : 1
    border.color: Theme.border
    scale: area.pressed ? Theme.keyPressedScale : 1
    Behavior on scale { NumberAnimation { duration: Theme.pressMs } }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    // A label wider than the key (a long word in one of the languages) is set smaller to keep its
    // margins, rather than touch the key's edges.
    Text {
        objectName: "keyLabel"
        anchors.centerIn: parent
        width: key.width - 20
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 12
        text: key.label
        color: key.primary ? Theme.onBrand : Theme.text
        font.pixelSize: key.small ? Theme.fsTitle : Theme.fsField
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onPressed: key.tapped()
    }
}
