pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The price tier button of the top bar and its menu. Which tier is active and whether the cashier may
// change it come from the screen; a press never takes the focus from the scanner field.
Item {
    id: picker

    property var tiers: [] // [{ code, name }] in the shop's order
    property string activeCode
    property string activeName
    property bool locked: false
    // On a tinted top bar: a translucent white border and a translucent dark background.
    property bool tinted: false
    readonly property bool menuOpen: menu.opened

    signal denied()
    signal chosen(string code)

    implicitWidth: button.implicitWidth
    implicitHeight: Theme.controlHeight

    Rectangle {
        id: button
        objectName: "tierButton"
        anchors.fill: parent
        implicitWidth: label.implicitWidth + icon.width + 36
        radius: Theme.radius
        color: picker.tinted ? Qt.rgba(0, 0, 0, area.pressed ? 0.3 : 0.18)
                             : area.pressed || picker.menuOpen ? Theme.topbarHover : "transparent"
        border.width: 1
        border.color: picker.tinted ? Qt.rgba(1, 1, 1, 0.45) : Theme.topbarLine
        opacity: picker.locked ? 0.6 : 1
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: Tr.t("price") + " " + picker.activeName

        Column {
            id: label
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: Tr.t("price")
                color: Theme.topbarText
                opacity: 0.7
                font.pixelSize: Theme.fsHint - 2
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "tierName"
                text: picker.activeName
                color: Theme.topbarText
                font.pixelSize: Theme.fsLabel
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
        }

        Item {
            id: icon
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 16

            Text {
                objectName: "tierArrow"
                visible: !picker.locked
                anchors.centerIn: parent
                text: "▾"
                color: Theme.topbarText
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            // A padlock: shackle over a body.
            Item {
                objectName: "tierLock"
                visible: picker.locked
                anchors.fill: parent
                Rectangle {
                    x: 3; y: 0
                    width: 8; height: 10
                    radius: 4
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.topbarText
                }
                Rectangle {
                    x: 0; y: 6
                    width: 14; height: 10
                    radius: 2
                    color: Theme.topbarText
                }
            }
        }

        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: {
                if (picker.locked)
                    picker.denied();
                else if (menu.opened)
                    menu.close();
                else
                    menu.open();
            }
        }
    }

    // Escape closes the menu without the menu ever taking the focus.
    Shortcut {
        sequence: "Escape"
        enabled: menu.opened
        onActivated: menu.close()
    }

    Popup {
        id: menu
        objectName: "tierMenu"
        y: picker.height + 6
        x: picker.width - width
        width: Math.max(220, picker.width)
        padding: 6
        focus: false
        closePolicy: Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: Theme.radius
            color: Theme.popover
            border.color: Theme.border
        }
        // The options carry ids, so the content is made at once rather than deferred.
        contentItem: Column { // qmllint disable deferred-property-id
            spacing: 2
            Repeater {
                model: picker.tiers
                delegate: Rectangle {
                    id: option
                    required property var modelData
                    readonly property bool active: modelData.code === picker.activeCode
                    objectName: "tierOption_" + modelData.code
                    width: menu.width - 2 * menu.padding
                    height: 44
                    radius: Theme.radius - 2
                    color: active ? Theme.brandSoft : optionArea.containsMouse ? Theme.surface2 : "transparent"
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.name
                    Accessible.checked: active

                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: option.modelData.name
                        color: option.active ? Theme.brandText : Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: option.active ? Font.DemiBold : Font.Normal
                        font.family: Theme.fontFamily
                    }
                    Text {
                        objectName: "tierCheck_" + option.modelData.code
                        visible: option.active
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✓"
                        color: Theme.brandText
                        font.pixelSize: Theme.fsBody
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                    MouseArea {
                        id: optionArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            menu.close();
                            if (!option.active)
                                picker.chosen(option.modelData.code);
                        }
                    }
                }
            }
        }
    }
}
