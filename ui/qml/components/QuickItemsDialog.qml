pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The quick sections as a grid, a section's items as a grid of tiles with check buttons, and a footer
// while a selection exists. The rules are the `model`'s (QuickItems); this only draws them. Reports
// `chosen` with the item ids and closes.
ModalDialog {
    id: dialog

    property QuickItems model: null
    property real sectionScroll: 0
    readonly property bool inSection: model !== null && model.currentSection >= 0

    signal chosen(var itemIds)

    title: Tr.t("quickTitle")
    dialogWidth: 960

    Connections {
        target: dialog.model
        function onChosen(itemIds) {
            dialog.close();
            dialog.chosen(itemIds);
        }
    }

    function openSection(row) {
        sectionScroll = sectionGrid.contentY;
        model.openSection(row);
    }
    function back() {
        model.back();
        // Qt.callLater reads as a property to the linter of this Qt version, not as a method.
        Qt.callLater(() => sectionGrid.contentY = dialog.sectionScroll); // qmllint disable type
    }

    Text {
        objectName: "quickEmpty"
        visible: dialog.model !== null && dialog.model.empty
        width: parent.width
        text: Tr.t("quickEmpty")
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: Theme.fsBody
        font.family: Theme.fontFamily
        topPadding: 24
        bottomPadding: 24
    }

    GridView {
        id: sectionGrid
        objectName: "quickSections"
        visible: dialog.model !== null && !dialog.model.empty && !dialog.inSection
        width: parent.width
        height: Math.min(contentHeight, 440)
        cellWidth: width / 4
        cellHeight: 104
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.model ? dialog.model.sections : null
        delegate: Item {
            id: sectionCell
            required property int index
            required property string name
            required property int count
            required property int selected
            width: sectionGrid.cellWidth
            height: sectionGrid.cellHeight

            Rectangle {
                objectName: "quickSection_" + sectionCell.index
                anchors.fill: parent
                anchors.margins: 5
                radius: Theme.radius
                color: sectionArea.pressed ? Theme.brandSoft : Theme.surface2
                border.color: sectionCell.selected > 0 ? Theme.brand : Theme.border
                border.width: sectionCell.selected > 0 ? 2 : 1
                activeFocusOnTab: true
                Keys.onReturnPressed: dialog.openSection(sectionCell.index)
                Keys.onEnterPressed: dialog.openSection(sectionCell.index)
                Keys.onSpacePressed: dialog.openSection(sectionCell.index)
                Accessible.role: Accessible.Button
                Accessible.name: sectionCell.name

                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 14
                    spacing: 4
                    Text {
                        width: parent.width
                        text: sectionCell.name
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    Text {
                        text: Tr.t("itemsCount", { n: sectionCell.count })
                        color: Theme.muted
                        font.pixelSize: Theme.fsHint
                        font.family: Theme.fontFamily
                    }
                }
                Rectangle {
                    objectName: "quickBadge_" + sectionCell.index
                    visible: sectionCell.selected > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    width: Math.max(24, badgeText.implicitWidth + 12)
                    height: 24
                    radius: 12
                    color: Theme.accent
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: sectionCell.selected
                        color: Theme.onAccent
                        font.pixelSize: Theme.fsHint
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                }
                MouseArea {
                    id: sectionArea
                    anchors.fill: parent
                    onClicked: dialog.openSection(sectionCell.index)
                }
            }
        }
    }

    Row {
        visible: dialog.inSection
        spacing: 14
        KButton {
            objectName: "quickBack"
            text: "‹ " + Tr.t("back")
            onClicked: dialog.back()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.model ? dialog.model.currentSectionName : ""
            color: Theme.text
            font.pixelSize: Theme.fsTitle
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
    }

    GridView {
        id: tileGrid
        objectName: "quickTiles"
        visible: dialog.inSection
        width: parent.width
        height: Math.min(contentHeight, 400)
        cellWidth: width / 4
        cellHeight: 112
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.model ? dialog.model.tiles : null
        delegate: Item {
            id: tileCell
            required property int index
            required property string name
            required property string price
            required property bool selected
            width: tileGrid.cellWidth
            height: tileGrid.cellHeight

            Rectangle {
                objectName: "quickTile_" + tileCell.index
                anchors.fill: parent
                anchors.margins: 5
                radius: Theme.radius
                color: tileCell.selected ? Theme.brandSoft : tileArea.pressed ? Theme.surface2 : Theme.surface
                border.color: tileCell.selected || activeFocus ? Theme.brand : Theme.border
                border.width: tileCell.selected || activeFocus ? 2 : 1
                activeFocusOnTab: true
                Keys.onReturnPressed: dialog.model.press(tileCell.index)
                Keys.onEnterPressed: dialog.model.press(tileCell.index)
                Keys.onSpacePressed: dialog.model.press(tileCell.index)
                Accessible.role: Accessible.Button
                Accessible.name: tileCell.name

                MouseArea {
                    id: tileArea
                    anchors.fill: parent
                    onClicked: dialog.model.press(tileCell.index)
                }
                Text {
                    anchors.left: parent.left
                    anchors.right: check.left
                    anchors.top: parent.top
                    anchors.margins: 12
                    text: tileCell.name
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Text {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 12
                    text: tileCell.price
                    color: Theme.brandText
                    font.pixelSize: Theme.fsBody
                    font.bold: true
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    id: check
                    objectName: "quickCheck_" + tileCell.index
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    width: 32
                    height: 32
                    radius: 16
                    color: tileCell.selected ? Theme.brandFill : Theme.field
                    border.color: tileCell.selected ? Theme.brandFill : Theme.dashed
                    border.width: 2
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: Tr.t("selectItem", { name: tileCell.name })
                    Accessible.checked: tileCell.selected
                    Text {
                        anchors.centerIn: parent
                        visible: tileCell.selected
                        text: "✓"
                        color: Theme.onBrand
                        font.pixelSize: Theme.fsBody
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        onClicked: dialog.model.toggle(tileCell.index)
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "quickFooter"
        visible: dialog.model !== null && dialog.model.selectedCount > 0
        width: parent.width
        height: Theme.dialogFooterButton + 16
        radius: Theme.radius
        color: Theme.surface2
        border.color: Theme.border

        Text {
            objectName: "quickSummary"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.model ? Tr.t("selectedCount", { n: dialog.model.selectedCount }) + " · "
                                 + dialog.model.selectedSumText : ""
            color: Theme.text
            font.pixelSize: Theme.fsBody
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            KButton {
                objectName: "quickClear"
                text: Tr.t("clear")
                onClicked: dialog.model.clear()
            }
            KButton {
                objectName: "quickAdd"
                role: "primary"
                text: dialog.model ? Tr.t("addSelected", { n: dialog.model.selectedCount }) : ""
                onClicked: dialog.model.addSelected()
            }
        }
    }
}
