import QtQuick
import Kassa.Ui

// A dialog asking for one number: the display, an error line, the keypad and up to two step
// buttons (a pack or a box). It never closes itself: the caller decides on `submitted`.
ModalDialog {
    id: prompt

    property real initial: 0
    // The step buttons on the keypad's left and right (Item already owns the names left and right):
    // { label, sub, add } or null.
    property var leftStep: null
    property var rightStep: null
    property bool allowDecimal: true
    property string suffix
    // function(number) returning an error text, or nothing.
    property var validate: null

    signal submitted(real number)

    readonly property bool hasSteps: leftStep !== null || rightStep !== null

    function accept() {
        const number = logic.submit(Tr.t("enterNumber"), prompt.validate);
        if (number !== undefined)
            prompt.submitted(number);
    }

    dialogWidth: hasSteps ? 640 : 400
    onOpenedChanged: if (opened) logic.open(initial)

    NumberPromptLogic { id: logic }

    Rectangle {
        objectName: "promptDisplay"
        width: parent.width
        height: 64
        radius: Theme.radius
        color: Theme.surface2
        border.width: 2
        border.color: Theme.brand

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                id: promptText
                objectName: "promptText"
                text: logic.text === "" ? "0" : logic.text.replace(".", ",")
                color: logic.fresh ? Theme.muted : Theme.text
                font.pixelSize: Theme.fsFigure
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                anchors.baseline: promptText.baseline
                visible: prompt.suffix !== ""
                text: prompt.suffix
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
        }
    }

    Text {
        objectName: "promptError"
        width: parent.width
        height: Math.max(implicitHeight, 20)
        text: logic.error
        wrapMode: Text.Wrap
        color: Theme.danger
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        StepButton {
            visible: prompt.hasSteps
            step: prompt.leftStep
            height: keypad.height
            onTapped: add => logic.step(add)
        }
        NumericKeypad {
            id: keypad
            width: 3 * 96 + 2 * Theme.keypadGap
            value: logic.text
            allowDecimal: prompt.allowDecimal
            hasOk: true
            enabled: prompt.opened
            visible: prompt.opened
            onChange: text => logic.keypadChange(text)
            onOk: prompt.accept()
        }
        StepButton {
            visible: prompt.hasSteps
            step: prompt.rightStep
            height: keypad.height
            onTapped: add => logic.step(add)
        }
    }
}
