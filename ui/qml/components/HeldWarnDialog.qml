import QtQuick
import Kassa.Ui

// Shown at logout while sales are held: they stay on the till for the next cashier. The sale screen
// decides what each answer does.
ModalDialog {
    id: dialog

    property int count: 0

    signal showHeld()
    signal logoutAnyway()

    title: Tr.t("heldWarnTitle")
    // Three answers side by side, in Kazakh too.
    dialogWidth: 720

    Row {
        width: parent.width
        spacing: 14
        Text {
            id: icon
            text: "⚠"
            color: Theme.accent
            font.pixelSize: Theme.fsFigure
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "heldWarnText"
            width: parent.width - icon.width - parent.spacing
            topPadding: 6 // level with the icon's first line; a long text grows downwards, never above the row
            text: Tr.t("heldWarnLogout", { n: dialog.count })
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
    }

    footer: [
        KButton {
            objectName: "heldWarnHeld"
            text: Tr.t("held") + " (" + dialog.count + ")"
            onClicked: dialog.showHeld()
        },
        KButton {
            objectName: "heldWarnStay"
            role: "primary"
            text: Tr.t("stay")
            onClicked: dialog.close()
        },
        KButton {
            objectName: "logoutAnyway"
            role: "danger"
            text: Tr.t("logoutAnyway")
            onClicked: dialog.logoutAnyway()
        }
    ]
}
