pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// ҚАЗ / РУС. Pressing it never takes the keyboard focus, so a focused field keeps its keyboard.
Row {
    id: langSwitch

    required property ApplicationRoot app

    Repeater {
        model: [ { code: "kk", label: "ҚАЗ" }, { code: "ru", label: "РУС" } ]
        delegate: Rectangle {
            required property var modelData
            readonly property bool on: Tr.language && Tr.language.lang === modelData.code
            objectName: "lang_" + modelData.code
            width: 64
            height: 40
            radius: Theme.radius
            color: on ? Theme.brandFill : "transparent"
            border.color: Theme.topbarLine
            Text {
                anchors.centerIn: parent
                text: parent.modelData.label
                color: parent.on ? Theme.onBrand : Theme.topbarText
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
                font.bold: parent.on
            }
            MouseArea {
                anchors.fill: parent
                onClicked: langSwitch.app.setLang(parent.modelData.code)
            }
        }
    }
}
