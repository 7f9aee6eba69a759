pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// The settings dialog's last tab: demo mode, the catalog, what has not reached the server and sending
// it again, and unlinking the till. `form` is the dialog's SettingsForm, `app` the application root.
Column {
    id: morePanel

    required property SettingsForm form
    required property ApplicationRoot app
    // Entering demo mode with records still unsent asks first, naming them.
    property bool demoAsk: false
    spacing: 10

    // "Чеки: 2, Операции ящика: 1": what has not reached the server, for the questions before demo
    // mode or unlinking.
    function unsentLine() {
        const parts = [];
        for (const kind of morePanel.app.sync.backlog)
            if (kind.unsent > 0)
                parts.push(Tr.t(Tr.backlogKey(kind.kind), { n: kind.unsent }));
        return parts.join(", ");
    }

    SettingsHeading { text: Tr.t("demoTitle") }
    SettingsHint {
        objectName: "demoHint"
        text: morePanel.form.demo ? Tr.t("demoOnHint") : Tr.t("demoHint")
        font.pixelSize: Theme.fsLabel
    }
    KButton {
        id: demoButton
        objectName: "demoButton"
        text: morePanel.form.demo ? Tr.t("demoExit") : Tr.t("demoStart")
        leftPadding: Theme.controlPadding + demoTag.width + 10
        visible: !morePanel.demoAsk
        onClicked: {
            if (!morePanel.form.demo && morePanel.app.sync.unsentTotal > 0)
                morePanel.demoAsk = true;
            else
                morePanel.form.toggleDemo();
        }
        Rectangle {
            id: demoTag
            x: Theme.controlPadding
            anchors.verticalCenter: parent.verticalCenter
            width: demoText.implicitWidth + 12
            height: 22
            radius: 5
            color: Theme.demoTag
            Text {
                id: demoText
                anchors.centerIn: parent
                text: "DEMO"
                color: "#1c1917"
                font.pixelSize: Theme.fsHint
                font.bold: true
                font.family: Theme.fontFamily
            }
        }
    }

    Rectangle {
        objectName: "demoAsk"
        visible: morePanel.demoAsk
        width: parent.width
        height: demoAskColumn.implicitHeight + 28
        radius: Theme.radius
        color: Theme.warnSoft
        Column {
            id: demoAskColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12
            Text {
                objectName: "demoAskText"
                width: parent.width
                text: Tr.t("backlogAsk", { list: morePanel.unsentLine() })
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Row {
                spacing: 10
                KButton {
                    objectName: "demoAskNo"
                    text: Tr.t("no")
                    onClicked: morePanel.demoAsk = false
                }
                KButton {
                    objectName: "demoAskYes"
                    role: "primary"
                    text: Tr.t("demoStart")
                    onClicked: morePanel.form.toggleDemo()
                }
            }
        }
    }

    SettingsHeading { text: Tr.t("catalog") }
    Text {
        objectName: "catalogLine"
        width: parent.width
        text: morePanel.form.catalogLine
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: Theme.fsBody
        font.family: Theme.fontFamily
    }
    KButton {
        objectName: "refreshNow"
        text: "⟳  " + Tr.t("refreshNow")
        enabled: !morePanel.form.busy
        onClicked: morePanel.form.refreshNow()
    }
    SwitchRow {
        objectName: "forgivingSearch"
        width: parent.width
        label: Tr.t("forgivingSearch")
        hint: Tr.t("forgivingSearchHint")
        checked: morePanel.form.forgivingSearch
        onToggled: checked => morePanel.form.forgivingSearch = checked
    }

    // What has not reached the server yet, by kind, and each record it refused with its message.
    Column {
        objectName: "backlogSection"
        visible: morePanel.app.sync.unsentTotal > 0
        width: parent.width
        spacing: 6
        SettingsHeading { text: Tr.t("backlogTitle") }
        Repeater {
            model: morePanel.app.sync.backlog
            delegate: Column {
                id: kindColumn
                required property var modelData
                readonly property string key: Tr.backlogKey(modelData.kind)
                objectName: "backlog_" + modelData.kind
                visible: modelData.unsent > 0
                width: parent.width
                spacing: 2
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: Tr.t(kindColumn.key, { n: kindColumn.modelData.unsent }) + " · "
                          + Tr.t("backlogOldest", { at: kindColumn.modelData.oldestText })
                    color: Theme.text
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
                Repeater {
                    model: kindColumn.modelData.refused
                    delegate: Text {
                        required property var modelData
                        readonly property var refused: modelData
                        width: parent.width
                        wrapMode: Text.Wrap
                        // A session event is told by its time alone.
                        text: (kindColumn.modelData.kind === "sessionEvents" ? ""
                               : (refused.what === "set" ? Tr.t("drawerOpening")
                                  : refused.what === "in" ? Tr.t("drawerIn")
                                  : refused.what === "out" ? Tr.t("drawerOut") : refused.what) + " · ")
                              + refused.atText + " — " + refused.message
                        color: Theme.danger
                        font.pixelSize: Theme.fsLabel
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }

    // Records the server refused for good stay visible and can be sent again by hand.
    Column {
        objectName: "syncErrorsSection"
        visible: morePanel.app.sync.errorCount > 0
        width: parent.width
        spacing: 10
        Text {
            objectName: "syncErrors"
            width: parent.width
            text: Tr.t("syncErrors", { n: morePanel.app.sync.errorCount, msg: morePanel.app.sync.errorMessage })
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.fsBody
            font.family: Theme.fontFamily
        }
        KButton {
            objectName: "resendErrors"
            text: Tr.t("resendErrors")
            onClicked: morePanel.app.resendErrors()
        }
    }

    Column {
        objectName: "unlinkSection"
        visible: morePanel.form.isOwner
        width: parent.width
        spacing: 10
        SettingsHeading { text: Tr.t("unlinkTitle") }
        KButton {
            objectName: "unlink"
            visible: !morePanel.form.unlinkConfirm
            role: "danger"
            text: Tr.t("unlink")
            onClicked: morePanel.form.askUnlink()
        }
        Rectangle {
            visible: morePanel.form.unlinkConfirm
            width: parent.width
            height: confirmColumn.implicitHeight + 28
            radius: Theme.radius
            color: Theme.dangerSoft
            border.color: Theme.dangerBorder
            Column {
                id: confirmColumn
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12
                Text {
                    width: parent.width
                    text: Tr.t("unlinkConfirm")
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "unlinkUnsent"
                    visible: morePanel.app.sync.unsentTotal > 0
                    width: parent.width
                    text: Tr.t("backlogTitle") + ": " + morePanel.unsentLine()
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pixelSize: Theme.fsBody
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Row {
                    spacing: 10
                    KButton {
                        objectName: "unlinkNo"
                        text: Tr.t("no")
                        onClicked: morePanel.form.cancelUnlink()
                    }
                    KButton {
                        objectName: "unlinkYes"
                        role: "danger"
                        text: Tr.t("unlinkYes")
                        onClicked: morePanel.form.confirmUnlink()
                    }
                }
            }
        }
    }
}
