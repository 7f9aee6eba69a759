import QtQuick
import QtQuick.Controls.Basic

// The till's button: plain, primary (brand fill), danger or top-bar, at least finger-sized. A press
// never takes the focus from the field that has it (the scanner field keeps it); Tab still reaches it.
Button {
    id: control

    property string role: "plain" // "plain", "primary", "danger", "topbar", "pay"
    property bool large: false
    // A lock drawn before the text: the press asks for a right the user lacks. Drawn, not a
    // character: the embedded font has no lock glyph.
    property bool locked: false
    readonly property color textColor: role === "primary" ? Theme.onBrand
                                     : role === "pay" ? "white"
                                     : role === "danger" ? Theme.danger
                                     : role === "topbar" ? Theme.topbarText : Theme.text

    focusPolicy: Qt.TabFocus
    implicitHeight: large ? Theme.controlHeightLarge : Theme.controlHeight
    leftPadding: Theme.controlPadding + (locked ? lockIcon.width + 6 : 0)
    rightPadding: Theme.controlPadding
    font.pixelSize: large ? Theme.fsTitle : Theme.fsBody
    font.weight: Font.DemiBold
    font.family: Theme.fontFamily
    opacity: enabled ? 1 : Theme.disabledOpacity
    scale: down ? Theme.pressedScale : 1
    Behavior on scale { NumberAnimation { duration: Theme.pressMs } }

    contentItem: Text {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.textColor
    }

    Item {
        id: lockIcon
        objectName: "lockIcon"
        visible: control.locked
        x: Theme.controlPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 16
        Rectangle { // the shackle
            x: 2
            width: 10
            height: 12
            radius: 5
            color: "transparent"
            border.width: 2
            border.color: control.textColor
        }
        Rectangle { // the body
            y: 6
            width: 14
            height: 10
            radius: 2
            color: control.textColor
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.role === "primary" ? (control.hovered ? Theme.brandFillHover : Theme.brandFill)
             : control.role === "pay" ? (control.hovered ? Theme.payDark : Theme.pay)
             : control.role === "topbar" ? (control.hovered ? Theme.topbarHover : "transparent")
             : control.down ? Theme.brandSoft : control.hovered ? Theme.surface2 : Theme.surface
        border.width: control.role === "primary" || control.role === "pay" ? 0 : 1
        border.color: control.role === "danger" ? Theme.dangerBorder
                    : control.role === "topbar" ? Theme.topbarLine : Theme.border

        Rectangle {
            // The keyboard-focus outline.
            anchors.fill: parent
            anchors.margins: -4
            radius: Theme.radius + 4
            color: "transparent"
            border.width: 3
            border.color: Theme.brand
            visible: control.visualFocus
        }
    }
}
