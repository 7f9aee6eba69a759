pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The terminal operations whose outcome is still open, each with what may settle it: ask the
// terminal again, record a known result, "did not go through", or confirm it went through (a
// purchase only with the administrator's PIN). `attempts` is the sale model's OpenAttemptsModel.
ModalDialog {
    id: dialog

    required property OpenAttemptsModel attempts
    // The row whose purchase waits for the administrator's PIN; -1 while the list shows.
    property int pinRow: -1

    title: Tr.t("termAttempts")

    // The parts that are there, joined. Untyped: the linter of this Qt version takes an array literal
    // for a Qt list, which has no filter().
    function joined(parts) {
        return parts.filter(part => part !== "").join(" · ");
    }
    dialogWidth: pinRow >= 0 ? 440 : 640

    Connections {
        target: dialog.attempts
        function onPinChecked(message) {
            pinPanel.finish(message);
            if (message === "")
                dialog.pinRow = -1;
        }
        // Everything settled: nothing left to show.
        function onChanged() {
            if (dialog.attempts.count === 0)
                dialog.close();
        }
    }

    // --- the administrator's confirmation of a purchase ---------------------------------------------
    KButton {
        objectName: "attemptPinBack"
        visible: dialog.pinRow >= 0
        text: "← " + Tr.t("back")
        onClicked: {
            pinPanel.reset();
            dialog.pinRow = -1;
        }
    }
    AdminPinPanel {
        id: pinPanel
        visible: dialog.pinRow >= 0
        width: parent.width
        hint: Tr.t("termAdminConfirmHint")
        onSubmitted: digits => dialog.attempts.confirm(dialog.pinRow, digits)
    }

    // --- the list -----------------------------------------------------------------------------------
    Repeater {
        model: dialog.pinRow >= 0 ? null : dialog.attempts
        delegate: Rectangle {
            id: row
            required property int index
            required property string kind
            required property string terminalName
            required property string amountText
            required property string startedText
            required property string cashierName
            required property int receiptNo
            required property bool hasResult
            required property bool canRecheck
            required property bool needsPin
            required property bool busy
            readonly property bool refund: kind === "refund"
            objectName: "attempt" + index
            width: parent.width
            height: content.implicitHeight + 24
            radius: Theme.radius
            color: hasResult ? Theme.okSoft : Theme.field
            border.color: Theme.border

            Column {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                Item {
                    width: parent.width
                    height: Math.max(headLine.implicitHeight, amount.implicitHeight)
                    Row {
                        id: headLine
                        anchors.left: parent.left
                        anchors.right: amount.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        StatusTag {
                            anchors.verticalCenter: parent.verticalCenter
                            status: row.refund ? "refund" : "pending"
                            label: Tr.t(row.refund ? "refund" : "pay")
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.terminalName
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        id: amount
                        objectName: "attemptAmount" + row.index
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: (row.refund ? "−" : "") + row.amountText
                        color: Theme.text
                        font.pixelSize: Theme.fsTitle
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.joined([row.startedText, row.cashierName,
                                         row.receiptNo > 0 ? Tr.t("receiptNo", { no: row.receiptNo }) : ""])
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "attemptHint" + row.index
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: row.hasResult ? Tr.t("termAttemptPaid")
                        : row.refund ? Tr.t("trCheckScreen")
                        : Tr.t(row.canRecheck ? "termRecheckHint" : "termCheckScreen")
                    color: row.hasResult ? Theme.payText : Theme.warnText
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    KButton {
                        objectName: "attemptRecheck" + row.index
                        visible: row.canRecheck
                        enabled: !row.busy
                        role: "primary"
                        text: Tr.t(row.busy ? "termChecking" : "termRecheck")
                        onClicked: dialog.attempts.recheck(row.index)
                    }
                    KButton {
                        objectName: "attemptRecord" + row.index
                        visible: row.hasResult
                        role: "primary"
                        text: Tr.t("termRecord")
                        onClicked: dialog.attempts.record(row.index)
                    }
                    KButton {
                        objectName: "attemptNotDone" + row.index
                        visible: !row.hasResult
                        enabled: !row.busy
                        text: Tr.t(row.refund ? "trNotDone" : "termNotPaid")
                        onClicked: dialog.attempts.notDone(row.index)
                    }
                    KButton {
                        objectName: "attemptConfirm" + row.index
                        visible: !row.hasResult
                        enabled: !row.busy
                        text: Tr.t(row.needsPin ? "termAdminConfirm" : "trDone")
                        onClicked: {
                            if (row.needsPin)
                                dialog.pinRow = row.index;
                            else
                                dialog.attempts.confirm(row.index, "");
                        }
                    }
                }
            }
        }
    }
}
