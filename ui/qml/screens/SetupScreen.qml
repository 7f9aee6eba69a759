import QtQuick
import Kassa.Ui

// Linking the till to a shop with the owner's login, once, at installation; or the demo.
Item {
    id: setup

    required property ApplicationRoot app
    readonly property string defaultName: Tr.t("deviceDefaultName") // taken once, when the screen opens

    function submit() { setup.app.linking.submit(loginField.text, passwordField.text, nameField.text); }

    CardBackdrop { anchors.fill: parent }

    ExitButton {
        app: setup.app
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
    }

    LangSwitch {
        app: setup.app
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
    }

    // The card scrolls when the on-screen keyboard leaves too little room for it.
    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: 72
        contentWidth: width
        contentHeight: Math.max(height, cardBox.height + 32)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            id: cardBox
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(16, (scroller.height - height) / 2)
            width: 440
            height: card.implicitHeight + 64
            radius: 16
            color: Theme.surface

            Column {
                id: card
                anchors.fill: parent
                anchors.margins: 32
                spacing: 14

                Logo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 44
                    height: 44
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Kelbora Касса"
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("setupTitle")
                    color: Theme.text
                    font.pixelSize: Theme.fsTitle
                    font.bold: true
                    font.family: Theme.fontFamily
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("setupHint")
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                KTextField {
                    id: loginField
                    objectName: "loginField"
                    inputMethodHints: Qt.ImhLatinOnly | Qt.ImhNoAutoUppercase | Qt.ImhEmailCharactersOnly
                    width: parent.width
                    placeholderText: Tr.t("login")
                    focus: true
                    Component.onCompleted: forceActiveFocus()
                    onAccepted: setup.submit()
                }
                KTextField {
                    id: passwordField
                    objectName: "passwordField"
                    inputMethodHints: Qt.ImhLatinOnly | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                    width: parent.width
                    placeholderText: Tr.t("password")
                    echoMode: TextInput.Password
                    onAccepted: setup.submit()
                }
                KTextField {
                    id: nameField
                    objectName: "deviceNameField"
                    width: parent.width
                    placeholderText: Tr.t("deviceName")
                    Component.onCompleted: text = setup.defaultName
                    onAccepted: setup.submit()
                }
                Text {
                    objectName: "linkError"
                    width: parent.width
                    visible: setup.app.linking.error !== ""
                    wrapMode: Text.Wrap
                    text: setup.app.linking.error
                    color: Theme.danger
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                KButton {
                    objectName: "linkButton"
                    width: parent.width
                    role: "primary"
                    enabled: !setup.app.linking.busy
                    text: setup.app.linking.busy ? Tr.t("connecting") : Tr.t("linkDevice")
                    onClicked: setup.submit()
                }
                Rectangle {
                    objectName: "demoButton"
                    width: parent.width
                    height: Theme.controlHeight
                    radius: Theme.radius
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#fef9c3" }
                        GradientStop { position: 1; color: "#fde68a" }
                    }
                    border.color: "#ca8a04"
                    Text {
                        anchors.centerIn: parent
                        text: "DEMO · " + Tr.t("demoStart")
                        color: "#713f12"
                        font.pixelSize: Theme.fsBody
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                    MouseArea { anchors.fill: parent; onClicked: demoQuestion.open() }
                }
            }
        }
    }

    DemoQuestion {
        id: demoQuestion
        objectName: "demoQuestion"
        onAccepted: setup.app.enterDemo()
    }
}
