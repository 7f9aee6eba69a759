import QtQuick

// One line of the drawer overview: a label, an optional small note after it, the amount on the right.
Item {
    id: figure

    property string label
    property string note
    property string amount
    property bool strong: false
    width: parent ? parent.width : 0
    height: Math.max(labelText.implicitHeight, amountText.implicitHeight) + 10
    Row {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            id: labelText
            text: figure.label
            color: figure.strong ? Theme.text : Theme.muted
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        Text {
            anchors.baseline: labelText.baseline
            visible: figure.note !== ""
            text: figure.note
            color: Theme.muted
            font.pixelSize: Theme.fsHint
            font.family: Theme.fontFamily
        }
    }
    Text {
        id: amountText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: figure.amount
        color: Theme.text
        font.pixelSize: Theme.fsBody
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
}
