import QtQuick
import QtQuick.Controls.Basic

// The till's button: plain, primary (brand fill) or danger, at least finger-sized.
Button {
    id: control

    property string role: "plain" // "plain", "primary", "danger", "topbar"

    implicitHeight: Theme.controlHeight
    leftPadding: 18
    rightPadding: 18
    font.pixelSize: Theme.fsBody
    font.family: Theme.fontFamily

    contentItem: Text {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.role === "primary" ? Theme.onBrand
             : control.role === "danger" ? Theme.danger
             : control.role === "topbar" ? Theme.topbarText : Theme.text
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.role === "primary" ? (control.hovered ? Theme.brandFillHover : Theme.brandFill)
             : control.role === "topbar" ? (control.hovered ? Theme.topbarHover : "transparent")
             : control.down ? Theme.brandSoft : control.hovered ? Theme.surface2 : Theme.surface
        border.width: control.role === "primary" ? 0 : 1
        border.color: control.role === "danger" ? Theme.dangerBorder
                    : control.role === "topbar" ? Theme.topbarLine : Theme.border
        opacity: control.enabled ? 1 : 0.5
    }
}
