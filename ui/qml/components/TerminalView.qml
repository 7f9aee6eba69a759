import QtQuick
import Kassa.Ui

// The card part of a sale or a refund on a bank terminal: the amount and terminal at the head, then
// the state the flow is in (waiting with a turning mark, declined, an open outcome, the administrator's
// PIN, a return by hand) with its own buttons, the only way out. `flow` is a TerminalPaymentFlow or a
// TerminalRefundFlow; this file only draws it.
Column {
    id: view

    required property TerminalFlow flow
    property bool refund: false
    readonly property string state: flow.state

    width: parent ? parent.width : 0
    spacing: 14

    Connections {
        target: view.refund ? null : view.flow
        function onPinChecked(message) { pinPanel.finish(message); }
    }

    // The wait's clock and the last recheck's time: what the cashier sees, not what the flow decides.
    property double waitStartedMs: Date.now()
    property int waitedS: 0
    property string recheckedAt: ""
    onStateChanged: {
        if (state === "wait") {
            waitStartedMs = Date.now();
            waitedS = 0;
        }
        recheckedAt = "";
    }
    readonly property int rechecks: flow.rechecks
    onRechecksChanged: if (rechecks > 0) recheckedAt = Qt.formatTime(new Date(), "hh:mm:ss")
    Timer {
        interval: 1000
        repeat: true
        running: view.state === "wait"
        onTriggered: view.waitedS = Math.floor((Date.now() - view.waitStartedMs) / 1000)
    }

    component Line: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: Theme.fsBody
        font.family: Theme.fontFamily
    }

    // The PIN entry needs the room; the dialog's title already names the amount.
    Text {
        objectName: "terminalAmount"
        visible: view.state !== "admin"
        text: view.refund ? (view.flow as TerminalRefundFlow).minusAmountText : view.flow.amountText
        color: Theme.text
        font.pixelSize: Theme.fsFigure
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    Line {
        objectName: "terminalHead"
        visible: view.state !== "admin"
        text: view.refund ? (view.flow as TerminalRefundFlow).headLine : view.flow.terminalName
        color: Theme.muted
        font.pixelSize: Theme.fsLabel
    }

    Row {
        visible: view.state !== "admin"
        width: parent.width
        spacing: 16
        // The state's mark: a turning ring while waiting, red for a decline, amber for the open outcome.
        Item {
            id: mark
            width: 48
            height: 48
            Rectangle {
                anchors.fill: parent
                radius: 24
                visible: view.state !== "wait"
                color: view.state === "fail" ? Theme.dangerSoft : Theme.warnSoft
            }
            Text {
                anchors.centerIn: parent
                visible: view.state !== "wait"
                text: view.state === "fail" ? "✕" : view.state === "unknown" ? "?" : "!"
                color: view.state === "fail" ? Theme.danger : Theme.warnText
                font.pixelSize: 24
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
            Rectangle {
                id: ring
                objectName: "terminalSpinner"
                anchors.fill: parent
                visible: view.state === "wait"
                radius: 24
                color: "transparent"
                border.width: 5
                border.color: Theme.border
                Rectangle {
                    x: 20; y: 0
                    width: 8; height: 8
                    radius: 4
                    color: Theme.brand
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: Math.max(1, Theme.spinnerTurnMs)
                    loops: Animation.Infinite
                    running: ring.visible && Theme.spinnerTurnMs > 0
                }
            }
        }
        Column {
            width: parent.width - mark.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Line {
                objectName: "terminalStateText"
                font.weight: Font.DemiBold
                text: {
                    switch (view.state) {
                    case "wait": return Tr.t(view.refund ? "trWait" : "termWaitPay");
                    case "fail": return view.flow.message;
                    case "unknown": return Tr.t(view.refund ? "trUnknown" : "termUnknown");
                    case "manual": return (view.flow as TerminalRefundFlow).reason;
                    case "blocked": return view.flow.message;
                    }
                    return "";
                }
                color: view.state === "fail" ? Theme.danger : Theme.text
            }
            // A recheck that left the outcome open says when it was answered: the press did something.
            Line {
                objectName: "terminalRecheckedAt"
                visible: view.state === "unknown" && view.recheckedAt !== ""
                color: Theme.text
                font.weight: Font.DemiBold
                text: Tr.t("termRecheckedAt", { at: view.recheckedAt })
            }
            Line {
                objectName: "terminalStateHint"
                visible: text !== ""
                color: Theme.muted
                text: {
                    switch (view.state) {
                    case "wait":
                        return Tr.t("termWaiting", { name: view.flow.terminalName,
                                                     t: Math.floor(view.waitedS / 60) + ":"
                                                        + String(view.waitedS % 60).padStart(2, "0") });
                    case "fail": return Tr.t(view.refund ? "trNotReturned" : "termNotCharged");
                    case "unknown":
                        return view.refund ? Tr.t("trCheckScreen")
                                           : Tr.t(view.flow.canRecheck ? "termRecheckHint" : "termCheckScreen");
                    case "manual": return (view.flow as TerminalRefundFlow).manualHow;
                    }
                    return "";
                }
            }
        }
    }

    // The administrator's PIN for a payment no terminal confirmed.
    AdminPinPanel {
        id: pinPanel
        visible: view.state === "admin"
        width: parent.width
        hint: Tr.t("termAdminConfirmHint")
        onSubmitted: digits => view.flow.checkPin(digits)
    }

    // The only ways out, by state.
    Flow {
        objectName: "terminalButtons"
        width: parent.width
        spacing: 10
        layoutDirection: Qt.RightToLeft
        KButton {
            objectName: "termStopWait"
            visible: view.state === "wait"
            text: Tr.t("termStopWait")
            enabled: !view.flow.stopping
            onClicked: view.flow.stopWait()
        }
        KButton {
            objectName: "termRetry"
            visible: view.state === "fail"
            role: "primary"
            text: Tr.t("retry")
            onClicked: view.flow.retry()
        }
        KButton {
            objectName: "termRecheck"
            visible: view.state === "unknown" && view.flow.canRecheck
            role: "primary"
            enabled: !view.flow.rechecking
            text: Tr.t(view.flow.rechecking ? "termChecking" : "termRecheck")
            onClicked: view.flow.recheck()
        }
        KButton {
            objectName: "termDone"
            visible: view.refund && (view.state === "unknown" || view.state === "fail" || view.state === "manual")
            role: view.state === "manual" ? "primary" : "plain"
            enabled: !view.flow.rechecking
            text: Tr.t(view.state === "unknown" ? "trDone" : "trManualDone")
            onClicked: (view.flow as TerminalRefundFlow).manualDone()
        }
        KButton {
            objectName: "termAdminConfirm"
            visible: !view.refund && view.state === "unknown"
            enabled: !view.flow.rechecking
            text: Tr.t("termAdminConfirm")
            onClicked: { pinPanel.reset(); (view.flow as TerminalPaymentFlow).adminConfirm(); }
        }
        KButton {
            objectName: "termNotPaid"
            visible: view.state === "unknown"
            enabled: !view.flow.rechecking
            text: Tr.t(view.refund ? "trNotDone" : "termNotPaid")
            onClicked: view.refund ? (view.flow as TerminalRefundFlow).notDone() : (view.flow as TerminalPaymentFlow).notPaid()
        }
        KButton {
            objectName: "termBack"
            visible: view.state === "fail" || view.state === "manual" || view.state === "blocked"
                     || view.state === "admin"
            text: Tr.t("back")
            onClicked: view.state === "admin" ? (view.flow as TerminalPaymentFlow).leaveAdmin() : view.flow.goBack()
        }
    }
}
