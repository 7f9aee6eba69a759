import QtQuick
import Kassa.Ui
import QtQuick.Controls.Basic

// A centred box over a dimmed overlay: title, close button, a body that scrolls, an optional footer
// with its buttons on the right. Escape and a press on the overlay close it unless `closable` is off.
FocusScope {
    id: dialog

    property string title
    property int dialogWidth: 480
    property bool keepKeyboard: false
    property bool closable: true
    property bool opened: false
    // A dialog with tabs or modes keeps its size while open: it never shrinks when a shorter tab is
    // chosen (it starts at minHeight, so the usual tabs never make it grow either), and when a taller
    // one makes it grow it grows downwards: its title and tabs stay where the finger expects them.
    property bool steadyHeight: false
    property int minHeight: 0
    property real heldHeight: 0
    property real heldTop: -1
    readonly property real naturalHeight: head.height + bodyColumn.implicitHeight + body.anchors.bottomMargin
                                          + (footerArea.visible ? footerArea.height : 0)
    onNaturalHeightChanged: if (steadyHeight && opened) heldHeight = Math.max(heldHeight, naturalHeight)
    onMinHeightChanged: if (steadyHeight && opened) heldHeight = Math.max(heldHeight, minHeight)
    default property alias body: bodyColumn.data
    property alias footer: footerRow.data

    signal closed()

    function open() { opened = true; }
    function close() {
        if (!opened)
            return;
        opened = false;
        closed();
    }
    function requestClose() {
        if (closable)
            close();
    }

    Component.onCompleted: if (Layers.dialogs) parent = Layers.dialogs
    anchors.fill: parent
    z: 100
    visible: opened || overlay.opacity > 0
    focus: opened
    onOpenedChanged: {
        Layers.openDialogs += opened ? 1 : -1;
        if (!opened) {
            Layers.dialogClosed(box);
            return;
        }
        Layers.dialogOpened(box);
        heldHeight = steadyHeight ? Math.max(minHeight, naturalHeight) : 0;
        heldTop = steadyHeight ? Math.max(16, (height - Math.min(heldHeight, height - 32)) / 2) : -1;
        if (!keepKeyboard)
            Keyboard.hide();
        forceActiveFocus();
    }
    Component.onDestruction: {
        if (opened)
            Layers.openDialogs -= 1;
        Layers.dialogClosed(box);
    }
    Keys.onEscapePressed: requestClose()

    Rectangle {
        id: overlay
        anchors.fill: parent
        color: Theme.overlay
        opacity: dialog.opened ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.overlayFadeMs } }
        MouseArea {
            objectName: "dialogOverlay"
            anchors.fill: parent
            enabled: dialog.opened
            onPressed: dialog.requestClose()
        }
    }

    Rectangle {
        id: box
        objectName: "dialogBox"
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred, or from the top it opened at while it fits below it.
        readonly property real centredY: (dialog.height - height) / 2
        readonly property real bottomMargin: Keyboard.open ? 6 : 16
        property real slide: dialog.opened ? 0 : 10
        Behavior on slide { NumberAnimation { duration: Theme.dialogPopMs } }
        y: (dialog.heldTop < 0 ? centredY
                               : Math.max(0, Math.min(dialog.heldTop, dialog.height - bottomMargin - height)))
           + slide
        width: Math.min(dialog.dialogWidth, dialog.width - 32)
        // Above the on-screen keyboard every line of height counts: the margins shrink.
        height: Math.min(Math.max(dialog.naturalHeight, dialog.heldHeight), dialog.height - (Keyboard.open ? 12 : 32))
        radius: Theme.radiusLg
        color: Theme.surface
        border.color: Theme.border
        opacity: dialog.opened ? 1 : 0
        scale: dialog.opened ? 1 : 0.98
        // While it fades out it takes no press: a tap meant for the screen under it gets there.
        enabled: dialog.opened
        Behavior on opacity { NumberAnimation { duration: Theme.dialogPopMs } }
        Behavior on scale { NumberAnimation { duration: Theme.dialogPopMs; easing.type: Easing.OutCubic } }


        // Presses inside the box stay inside it.
        MouseArea { anchors.fill: parent }

        Item {
            id: head
            anchors.left: parent.left
            anchors.right: parent.right
            height: Math.max(titleText.implicitHeight + 36, 64)

            Text {
                id: titleText
                objectName: "dialogTitle"
                anchors.left: parent.left
                anchors.right: closeButton.left
                anchors.leftMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.title
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            IconButton {
                id: closeButton
                objectName: "dialogClose"
                visible: dialog.closable
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                glyph: "✕"
                accessibleName: Tr.t("close")
                onClicked: dialog.requestClose()
            }
        }

        Flickable {
            id: body
            anchors.top: head.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footerArea.visible ? footerArea.top : parent.bottom
            anchors.margins: 22
            anchors.topMargin: 0
            // With the keyboard open the body may scroll past its end, so a field near the bottom can
            // come up to the top with the rows under it in sight.
            contentHeight: bodyColumn.implicitHeight + (Keyboard.open ? height / 2 : 0)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: bodyColumn
                width: body.width
                spacing: 12
            }
        }

        Item {
            id: footerArea
            visible: footerRow.children.length > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.dialogFooterButton + 36
            Row {
                id: footerRow
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
            }
        }
    }
}
