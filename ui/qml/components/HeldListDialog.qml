pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The held sales, oldest first, each with delete (two presses) and restore. `held` is the held list
// model: it knows which delete waits for its second press and whether the cart lets a sale back in.
ModalDialog {
    id: dialog

    required property HeldListModel held

    title: Tr.t("heldTitle")
    dialogWidth: 620

    Text {
        objectName: "heldFirst"
        visible: dialog.held.cartHasLines
        width: parent.width
        text: Tr.t("heldFirst")
        wrapMode: Text.Wrap
        color: Theme.warnText
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }

    Text {
        objectName: "heldNone"
        visible: dialog.held.count === 0
        width: parent.width
        text: Tr.t("heldNone")
        horizontalAlignment: Text.AlignHCenter
        color: Theme.muted
        font.pixelSize: Theme.fsBody
        font.family: Theme.fontFamily
    }

    Repeater {
        model: dialog.held
        delegate: Rectangle {
            id: row
            required property int index
            required property string sumText
            required property int positions
            required property string detailText
            required property bool armed

            objectName: "heldRow_" + index
            width: parent ? parent.width : 0
            height: Math.max(texts.implicitHeight, buttons.implicitHeight) + 20
            radius: Theme.radius
            color: Theme.field
            border.color: Theme.border

            // A press beside the buttons turns an armed delete back.
            MouseArea {
                anchors.fill: parent
                onPressed: dialog.held.disarm(row.index)
            }

            Column {
                id: texts
                anchors.left: parent.left
                anchors.right: buttons.left
                anchors.leftMargin: 14
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    width: parent.width
                    text: row.sumText + " · " + Tr.t("positions", { n: row.positions })
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: Theme.fsBody
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    width: parent.width
                    text: row.detailText
                    wrapMode: Text.Wrap
                    color: Theme.muted
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                KButton {
                    objectName: "heldDelete_" + row.index
                    // Takes the focus on a press so that losing it can turn the confirmation back.
                    focusPolicy: Qt.StrongFocus
                    role: "danger"
                    text: row.armed ? Tr.t("heldDeleteConfirm") : Tr.t("delete")
                    onClicked: dialog.held.pressDelete(row.index)
                    onActiveFocusChanged: if (!activeFocus) dialog.held.disarm(row.index)
                }
                KButton {
                    objectName: "heldRestore_" + row.index
                    role: "primary"
                    enabled: !dialog.held.cartHasLines
                    text: Tr.t("restore")
                    onClicked: {
                        // The row goes away with the restored sale: keep what is needed after it.
                        const list = dialog;
                        if (list.held.restore(row.index))
                            list.close();
                    }
                }
            }
        }
    }
}
