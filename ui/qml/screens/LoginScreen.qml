pragma ComponentBehavior: Bound

import QtQuick
import Kassa.Ui

// Choosing a cashier and typing the PIN. Keys never steal the focus; the on-screen keyboard stays
// hidden here, the keypad is the way in.
Item {
    id: login

    required property ApplicationRoot app
    property var chosen: null // { id, name }

    Component.onCompleted: Keyboard.hide()

    function choose(cashier) {
        chosen = cashier;
        pin.reset();
    }

    PinEntryLogic {
        id: pin
        ready: login.chosen !== null
        onSubmitted: digits => login.app.session.submitPin(login.chosen.id, digits)
        onRefused: shake.restart()
    }
    Connections {
        target: login.app.session
        function onPinChecked(message) { pin.finish(message); }
    }

    CardBackdrop { anchors.fill: parent }

    ExitButton {
        app: login.app
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
    }

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        Rectangle {
            visible: login.app.demo
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            height: 28
            radius: 6
            color: "black"
            Text {
                anchors.centerIn: parent
                text: "DEMO"
                color: Theme.demoTag
                font.bold: true
                font.pixelSize: Theme.fsHint
                font.family: Theme.fontFamily
            }
        }
        LangSwitch { app: login.app }
    }

    // The list of cashiers.
    Rectangle {
        visible: login.chosen === null
        anchors.centerIn: parent
        width: 560
        height: listColumn.implicitHeight + 64
        radius: Theme.radiusLg
        color: Theme.surface

        Column {
            id: listColumn
            anchors.fill: parent
            anchors.margins: 32
            spacing: 14

            Row {
                spacing: 12
                Logo { width: 44; height: 44 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: login.app.shopName
                    color: Theme.text
                    font.pixelSize: Theme.fsTitle
                    font.bold: true
                    font.family: Theme.fontFamily
                }
            }
            Text {
                text: Tr.t("chooseCashier")
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.family: Theme.fontFamily
            }
            Text {
                visible: login.app.tillLine !== ""
                text: login.app.tillLine
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            Rectangle {
                objectName: "offlineNotice"
                visible: !login.app.sync.online
                width: parent.width
                height: offlineText.implicitHeight + 20
                radius: Theme.radius
                color: Theme.warnSoft
                Text {
                    id: offlineText
                    anchors.fill: parent
                    anchors.margins: 10
                    wrapMode: Text.Wrap
                    text: Tr.t("offlineLogin")
                    color: Theme.warnText
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
            }
            Grid {
                columns: 2
                spacing: 10
                Repeater {
                    model: login.app.session.cashierList
                    delegate: Rectangle {
                        id: cashierRow
                        required property var modelData
                        objectName: "cashier_" + modelData.id
                        width: (listColumn.width - 10) / 2
                        height: 64
                        radius: Theme.radius
                        color: area.pressed ? Theme.brandSoft : Theme.field
                        border.color: area.pressed ? Theme.brand : Theme.border
                        scale: area.pressed ? Theme.keyPressedScale : 1
                        Behavior on scale { NumberAnimation { duration: Theme.pressMs } }
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            Rectangle {
                                width: 40
                                height: 40
                                radius: 20
                                color: Theme.brandFill
                                Text {
                                    anchors.centerIn: parent
                                    text: pin.initials(cashierRow.modelData.name)
                                    color: Theme.onBrand
                                    font.bold: true
                                    font.pixelSize: Theme.fsLabel
                                    font.family: Theme.fontFamily
                                }
                            }
                            // A long name takes a second line before it is cut.
                            Text {
                                objectName: "cashierName_" + cashierRow.modelData.id
                                anchors.verticalCenter: parent.verticalCenter
                                width: (listColumn.width - 10) / 2 - 80
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                text: cashierRow.modelData.name
                                color: Theme.text
                                font.pixelSize: Theme.fsBody
                                font.family: Theme.fontFamily
                            }
                        }
                        MouseArea {
                            id: area
                            anchors.fill: parent
                            onClicked: login.choose(cashierRow.modelData)
                        }
                    }
                }
            }
            Text {
                width: parent.width
                visible: login.app.session.cashierList.length === 0
                wrapMode: Text.Wrap
                text: Tr.t("noCashiers")
                color: Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            KButton {
                visible: login.app.session.cashierList.length === 0
                width: parent.width
                text: Tr.t("refreshNow")
                onClicked: login.app.session.refresh()
            }
            Rectangle {
                objectName: "demoNote"
                visible: login.app.demo
                width: parent.width
                // The hint (with its example PIN) wraps beside the button; it is never hidden under it.
                height: Math.max(48, demoHint.implicitHeight + 16)
                radius: Theme.radius
                color: "black"
                Text {
                    id: demoHint
                    objectName: "demoHint"
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.right: demoExit.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    text: "DEMO · " + Tr.t("demoAnyPin")
                    color: "#fef3c7"
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                KButton {
                    id: demoExit
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 36
                    text: Tr.t("demoExit")
                    onClicked: login.app.leaveDemo()
                }
            }
            KButton {
                visible: !login.app.demo
                width: parent.width
                text: "DEMO · " + Tr.t("demoStart")
                onClicked: demoQuestion.open()
            }
        }
    }

    // The PIN card of the chosen cashier.
    Rectangle {
        objectName: "pinCard"
        visible: login.chosen !== null
        anchors.centerIn: parent
        width: 400
        height: pinColumn.implicitHeight + 56
        radius: Theme.radiusLg
        color: Theme.surface

        Column {
            id: pinColumn
            anchors.fill: parent
            anchors.margins: 28
            spacing: 12

            KButton {
                text: "← " + Tr.t("back")
                onClicked: login.choose(null)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: login.chosen ? login.chosen.name : ""
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("pinTitle")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Row {
                id: dots
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14
                transform: Translate { id: shakeShift }
                Repeater {
                    model: Math.max(4, pin.digits.length)
                    delegate: Rectangle {
                        required property int index
                        width: 16
                        height: 16
                        radius: 8
                        color: index < pin.digits.length ? Theme.brand : "transparent"
                        border.width: 2
                        border.color: index < pin.digits.length ? Theme.brand : Theme.dashed
                    }
                }
                SequentialAnimation {
                    id: shake
                    NumberAnimation { target: shakeShift; property: "x"; to: -8; duration: Theme.ms(70) }
                    NumberAnimation { target: shakeShift; property: "x"; to: 8; duration: Theme.ms(140) }
                    NumberAnimation { target: shakeShift; property: "x"; to: -8; duration: Theme.ms(120) }
                    NumberAnimation { target: shakeShift; property: "x"; to: 0; duration: Theme.ms(70) }
                }
            }
            Text {
                objectName: "pinError"
                width: parent.width
                height: Math.max(implicitHeight, 20)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pin.error
                color: Theme.danger
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
            NumericKeypad {
                objectName: "pinKeypad"
                width: parent.width
                visible: login.chosen !== null
                value: pin.digits
                allowDecimal: false
                keepZeros: true
                scannerGuard: false
                hasOk: true
                okLabel: Tr.t("signIn")
                busy: pin.busy
                onChange: text => pin.change(text)
                onOk: pin.submit()
            }
        }
    }

    DemoQuestion {
        id: demoQuestion
        objectName: "demoQuestion"
        onAccepted: login.app.enterDemo()
    }
}
