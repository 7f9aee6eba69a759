import QtQuick

// A message in the toast style: dark for "info", green for "ok", red for "error".
Rectangle {
    id: notice

    property string kind: "info"
    property alias text: label.text

    width: Math.min(label.implicitWidth + 40, 640)
    height: label.implicitHeight + 24
    radius: Theme.radius
    color: kind === "error" ? Theme.dangerFill : kind === "ok" ? Theme.payFill : Theme.toastBg

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, 600)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: Theme.fsBody
        font.family: Theme.fontFamily
    }
}
