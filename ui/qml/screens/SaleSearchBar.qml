pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The search bar: the scanner field that keeps the focus, the keyboard button and the results list
// under the field.
Rectangle {
    id: searchBar
    objectName: "searchbar"

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen
    // The scanner field, which the screen gives the focus back to.
    readonly property alias field: searchField

    height: Theme.searchFieldHeight + 20
    color: Theme.surface
    z: 20

    Row {
        id: searchButtons
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        KButton {
            objectName: "keyboardButton"
            visible: searchBar.screen.app.touch
            text: Tr.t("keyboard") + "  F9"
            highlighted: Keyboard.open
            onClicked: Keyboard.toggle()
        }
        KButton {
            objectName: "receiptsButton"
            text: Tr.t("receipts") + "  F8"
            onClicked: searchBar.screen.sale.functionKey(Qt.Key_F8)
            Rectangle {
                objectName: "receiptsBadge"
                visible: searchBar.screen.app.sync.pendingCount > 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: -6
                width: Math.max(22, receiptsBadge.implicitWidth + 10)
                height: 22
                radius: 11
                color: Theme.accent
                Text {
                    id: receiptsBadge
                    anchors.centerIn: parent
                    text: searchBar.screen.app.sync.pendingCount
                    color: Theme.onAccent
                    font.pixelSize: Theme.fsHint
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
        }
    }

    KTextField {
        id: searchField
        objectName: "searchField"
        // A scanner types here all day: the on-screen keyboard opens only by F9 or its button.
        property bool noVirtualKeyboard: true
        anchors.left: parent.left
        anchors.right: searchButtons.left
        anchors.margins: 12
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: Theme.searchFieldHeight
        font.pixelSize: Theme.fsField
        placeholderText: Tr.t("searchPlaceholder")
        text: searchBar.screen.sale ? searchBar.screen.sale.search.text : ""
        onTextEdited: searchBar.screen.sale.search.text = text
        Keys.onReturnPressed: searchBar.screen.sale.submitCode()
        Keys.onEnterPressed: searchBar.screen.sale.submitCode()
        Keys.onEscapePressed: searchBar.screen.sale.search.escape()
        // The arrow keys pick a result from the list on screen; Enter then adds it.
        Keys.onDownPressed: if (results.visible) searchBar.screen.sale.search.moveHighlight(1)
        Keys.onUpPressed: if (results.visible) searchBar.screen.sale.search.moveHighlight(-1)
        onActiveFocusChanged: if (!activeFocus) searchBar.screen.refocus()
    }

    // The results under the field.
    Rectangle {
        id: results
        objectName: "searchResults"
        anchors.top: searchField.bottom
        anchors.topMargin: 6
        anchors.left: searchField.left
        anchors.right: searchField.right
        visible: searchBar.screen.sale !== null && searchBar.screen.sale.search.listWanted && (!searchBar.screen.app.touch || Keyboard.open)
        height: resultList.count === 0 ? 56 : Math.min(resultList.contentHeight, 420) + 2
        radius: Theme.radius
        color: Theme.popover
        border.color: Theme.border

        Text {
            visible: resultList.count === 0
            anchors.centerIn: parent
            text: Tr.t("nothingFound")
            color: Theme.muted
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        ListView {
            id: resultList
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: searchBar.screen.sale ? searchBar.screen.sale.search.results : []
            Connections {
                target: searchBar.screen.sale ? searchBar.screen.sale.search : null
                function onChanged() {
                    if (searchBar.screen.sale.search.highlight >= 0)
                        resultList.positionViewAtIndex(searchBar.screen.sale.search.highlight, ListView.Contain);
                }
            }
            delegate: Column {
                id: resultEntry
                required property var modelData
                required property int index
                width: ListView.view.width

                // Above the first row the forgiving search found: these are guesses.
                Text {
                    objectName: "searchGuess"
                    visible: resultEntry.modelData.guessFirst === true
                    width: parent.width
                    height: visible ? 30 : 0
                    leftPadding: 14
                    verticalAlignment: Text.AlignVCenter
                    text: Tr.t("searchGuess") + "…"
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: Theme.fsHint
                    font.italic: true
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    id: resultRow
                    readonly property var modelData: resultEntry.modelData
                    readonly property int index: resultEntry.index
                    width: parent.width
                    height: 52
                    objectName: "result" + index
                    readonly property bool highlighted: searchBar.screen.sale !== null && searchBar.screen.sale.search.highlight === index
                    color: rowArea.pressed || highlighted ? Theme.brandSoft : rowArea.containsMouse ? Theme.surface2 : "transparent"
                    border.width: highlighted ? 2 : 0
                    border.color: Theme.brand
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: priceText.left
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: resultRow.modelData.name
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            visible: resultRow.modelData.barcode !== ""
                            text: resultRow.modelData.barcode
                            color: Theme.muted
                            font.pixelSize: Theme.fsHint
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        id: priceText
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: resultRow.modelData.priceText
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: searchBar.screen.sale.addSearchResult(resultRow.index)
                    }
                }
            }
        }
    }
}
