import QtQuick
import Kassa.Ui

// Before demo mode: one question saying what demo mode is, so that a press that landed on the demo
// button by accident never switches the till. The screen decides what "yes" does.
ModalDialog {
    id: dialog

    signal accepted()

    title: Tr.t("demoStart")
    dialogWidth: 560

    Text {
        objectName: "demoQuestionText"
        width: parent.width
        text: Tr.t("demoHint")
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: Theme.fsBody
        font.family: Theme.fontFamily
    }

    footer: [
        KButton {
            objectName: "demoQuestionNo"
            text: Tr.t("no")
            onClicked: dialog.close()
        },
        KButton {
            objectName: "demoQuestionYes"
            role: "primary"
            text: Tr.t("demoStart")
            onClicked: {
                dialog.close();
                dialog.accepted();
            }
        }
    ]
}
