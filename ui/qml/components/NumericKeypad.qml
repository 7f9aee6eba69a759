pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui
import QtQuick.Layouts

// Three columns of large keys editing a number the caller holds (`value`, `change`). While on screen
// it also takes the physical digit keys, and with the scanner guard a scanner's burst changes nothing.
Item {
    id: keypad

    property string value
    property bool allowDecimal: true
    property bool keepZeros: false
    property bool scannerGuard: true
    property bool showOk: true
    property bool hasOk: false
    property string okLabel: "OK"
    property bool busy: false

    signal change(string text)
    signal ok()

    implicitWidth: 3 * 96 + 2 * Theme.keypadGap
    implicitHeight: grid.implicitHeight

    KeypadLogic {
        id: logic
        value: keypad.value
        allowDecimal: keypad.allowDecimal
        keepZeros: keypad.keepZeros
        scannerGuard: keypad.scannerGuard
        active: keypad.visible && keypad.enabled
        onChangeRequested: text => keypad.change(text)
        onOkRequested: if (keypad.hasOk && !keypad.busy) keypad.ok()
    }

    function tap(key) {
        const next = logic.press(key);
        if (next !== keypad.value)
            keypad.change(next);
    }

    readonly property bool okShown: hasOk && showOk

    GridLayout {
        id: grid
        anchors.fill: parent
        columns: 3
        rowSpacing: Theme.keypadGap
        columnSpacing: Theme.keypadGap

        Repeater {
            model: ["7", "8", "9", "4", "5", "6", "1", "2", "3",
                    keypad.allowDecimal ? "," : "00", "0", "back"]
            delegate: KeypadKey {
                required property string modelData
                objectName: "key_" + modelData
                label: modelData === "back" ? "⌫" : modelData
                accessibleName: modelData === "back" ? Tr.t("backspace") : modelData
                onTapped: keypad.tap(modelData)
            }
        }
        KeypadKey {
            objectName: "key_reset"
            Layout.columnSpan: keypad.okShown ? 1 : 3
            label: Tr.t("reset")
            small: true
            onTapped: keypad.tap("reset")
        }
        KeypadKey {
            objectName: "key_ok"
            visible: keypad.okShown
            Layout.columnSpan: 2
            label: keypad.busy ? "…" : keypad.okLabel
            primary: true
            small: true
            onTapped: if (!keypad.busy) keypad.ok()
        }
    }
}
