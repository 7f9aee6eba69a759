import QtQuick
import QtQuick.Controls.Basic

// The frame of one run of the user interface: the screen the application root chooses, the notices
// above it and the close warning.
Item {
    id: main

    required property QtObject app

    Binding { target: Theme; property: "dark"; value: main.app.theme === "dark" }
    Binding { target: Theme; property: "motion"; value: !main.app.fastMode }
    Binding { target: Tr; property: "language"; value: main.app.language }

    Rectangle {
        anchors.fill: parent
        color: Theme.bg
    }

    Loader {
        id: screenLoader
        objectName: "screen"
        anchors.fill: parent
        active: Tr.language === main.app.language
        sourceComponent: {
            switch (main.app.screen) {
            case "setup": return setupScreen;
            case "noServer": return noServerCard;
            case "login": return loginScreen;
            case "sale": return saleScreen;
            default: return bootScreen;
            }
        }
    }

    Component { id: bootScreen; BootScreen { app: main.app } }
    Component { id: setupScreen; SetupScreen { app: main.app } }
    Component { id: noServerCard; NoServerCard { app: main.app } }
    Component { id: loginScreen; LoginScreen { app: main.app } }
    Component { id: saleScreen; SaleScreen { app: main.app } }

    // Stands above the setup screen for as long as the device stays revoked; it does not time out.
    Notice {
        objectName: "revokedNotice"
        visible: main.app.screen === "setup" && main.app.revoked
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        kind: "error"
        text: Tr.t("revoked")
    }

    ToastStack {
        id: toasts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }

    Connections {
        target: main.app
        function onToast(kind, key) { toasts.show(kind, Tr.t(key)); }
    }

    CloseWarningDialog {
        app: main.app
        anchors.fill: parent
    }
}
