pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// A free line: a typed name, then price and quantity on the keypad. The on-screen keyboard stays
// open for the name. Reports `added` and closes; the cart makes the line.
ModalDialog {
    id: dialog

    signal added(string name, real price, real qty)

    title: Tr.t("universalTitle")
    dialogWidth: 440
    keepKeyboard: true

    // Moves the keypad onto a number field; the dialog keeps the focus so the physical digit keys
    // reach the keypad rather than the name field.
    function activate(field) {
        form.activate(field);
        keySink.forceActiveFocus();
    }

    onOpenedChanged: {
        if (!opened)
            return;
        form.open(Tr.t("itemDefault"));
        // Qt.callLater reads as a property to the linter of this Qt version, not as a method.
        Qt.callLater(() => { // qmllint disable type
            nameField.forceActiveFocus();
            nameField.selectAll();
        });
    }

    // Holds the focus while the keypad edits a number (the scope itself would hand it back to the name).
    Item {
        id: keySink
        width: 0
        height: 0
    }

    UniversalItemForm {
        id: form
        onAccepted: (name, price, qty) => {
            dialog.close();
            dialog.added(name, price, qty);
        }
    }

    Column {
        width: parent.width
        spacing: 6
        Text {
            objectName: "uniNameLabel"
            text: Tr.t("itemName")
            color: Theme.muted
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
        KTextField {
            id: nameField
            objectName: "uniName"
            width: parent.width
            text: form.name
            onTextEdited: form.name = text
            onActiveFocusChanged: if (activeFocus && form.active !== "name") form.activate("name")
            Keys.onReturnPressed: dialog.activate("price")
            Keys.onEnterPressed: dialog.activate("price")
            Keys.onTabPressed: event => dialog.activate("price")
        }
    }

    Row {
        width: parent.width
        spacing: 12

        Repeater {
            model: [
                { field: "price", label: Tr.t("priceTg"), value: form.price, empty: "0" },
                { field: "qty", label: Tr.t("qtyShort"), value: form.qty, empty: "" }
            ]
            delegate: Column {
                id: fieldColumn
                required property var modelData
                width: (dialog.dialogWidth - 44 - 12) / 2
                spacing: 6
                Text {
                    text: fieldColumn.modelData.label
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    objectName: "uni_" + fieldColumn.modelData.field
                    width: parent.width
                    height: Theme.fieldHeight
                    radius: Theme.radius
                    color: Theme.field
                    readonly property bool current: form.active === fieldColumn.modelData.field
                    border.width: current ? 2 : 1
                    border.color: current ? Theme.brand : Theme.border
                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.fieldPadding
                        anchors.rightMargin: Theme.fieldPadding
                        verticalAlignment: Text.AlignVCenter
                        text: fieldColumn.modelData.value === "" ? modelData.empty : modelData.value.replace(".", ",")
                        color: fieldColumn.modelData.value === "" ? Theme.muted : Theme.text
                        font.pixelSize: Theme.fsField
                        font.family: Theme.fontFamily
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: dialog.activate(fieldColumn.modelData.field)
                    }
                }
            }
        }
    }

    Text {
        objectName: "uniError"
        width: parent.width
        height: Math.max(implicitHeight, 20)
        text: form.error === "" ? "" : Tr.t(form.error)
        wrapMode: Text.Wrap
        color: Theme.danger
        font.pixelSize: Theme.fsLabel
        font.family: Theme.fontFamily
    }

    // While the name is typed the keypad is away: the way to add stays in sight, and a press without
    // a price brings the keypad onto the price.
    KButton {
        objectName: "uniAdd"
        visible: dialog.opened && form.active === "name"
        anchors.right: parent.right
        role: "primary"
        text: Tr.t("add")
        onClicked: {
            if (form.price === "")
                dialog.activate("price");
            form.submit();
        }
    }

    NumericKeypad {
        objectName: "uniKeypad"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 3 * 96 + 2 * Theme.keypadGap
        visible: dialog.opened && form.active !== "name"
        enabled: visible
        value: form.active === "qty" ? form.qty : form.price
        hasOk: true
        okLabel: Tr.t("add")
        onChange: text => form.keypadChange(text)
        onOk: form.submit()
    }
}
