import QtQuick

// A tall button beside the keypad that adds a fixed amount (a pack, a box); empty space when absent.
Item {
    id: stepButton

    property var step: null // { label, sub, add }
    signal tapped(real add)

    width: 120

    Rectangle {
        anchors.fill: parent
        visible: stepButton.step !== null
        radius: Theme.radius
        color: area.pressed ? Theme.brandSoft : Theme.surface2
        border.color: Theme.border
        scale: area.pressed ? Theme.keyPressedScale : 1
        Behavior on scale { NumberAnimation { duration: Theme.pressMs } }

        Column {
            anchors.centerIn: parent
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: stepButton.step ? stepButton.step.label : ""
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: stepButton.width - 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: stepButton.step && stepButton.step.sub ? stepButton.step.sub : ""
                color: Theme.muted
                font.pixelSize: Theme.fsHint
                font.family: Theme.fontFamily
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onPressed: stepButton.tapped(stepButton.step.add)
        }
    }
}
