import QtQuick
import Kassa.Ui

// The frame of one run of the user interface: the screen the application root chooses, the dialog
// layer and notices above it, the toasts and the on-screen keyboard below everything.
//
// Loaded components are not bound to this file (pragma ComponentBehavior): Qt 6.4's Loader makes
// its item in a context of its own, which a bound component refuses. The linter then cannot follow
// this file's ids into them.
Item {
    id: main

    required property ApplicationRoot app
    // The till's own monitor (the customer's window never opens on it).
    readonly property string screenKey: Screens.keyOfWindowScreen(Screen)

    Binding { target: Theme; property: "dark"; value: main.app.theme === "dark" }
    Binding { target: Theme; property: "motion"; value: !main.app.fastMode }
    Binding { target: Tr; property: "language"; value: main.app.language }
    Binding { target: Keyboard; property: "enabled"; value: main.app.touch }
    Binding { target: Layers; property: "dialogs"; value: dialogLayer }

    Connections {
        target: main.app.language
        function onLangChanged() { Keyboard.followLanguage(main.app.language.lang); }
    }
    Component.onCompleted: Keyboard.followLanguage(main.app.language.lang)

    Rectangle {
        anchors.fill: parent
        color: Theme.bg
    }

    // The customer's window is made the first time the shop turns it on, not at every start (its
    // fonts and bindings cost the login screen time), and kept from then on.
    Loader {
        id: customerScreen
        active: false
        readonly property bool wanted: main.app.display.screenOn
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: active = wanted
        // qmllint disable unqualified
        sourceComponent: CustomerScreen {
            app: main.app
            tillKey: main.screenKey
            // Some window managers activate a new window whatever it asks for: the till keeps the keyboard.
            onVisibleChanged: if (main.Window.window) main.Window.window.requestActivate()
        }
        // qmllint enable unqualified
    }

    // Everything but the keyboard: it ends at the keyboard's top edge.
    Item {
        id: appArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: keyboard.top

        Loader {
            id: screenLoader
            objectName: "screen"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            // Under an open dialog the screen keeps its height: the keyboard covers it rather than
            // squeezing the cart to a row.
            height: Layers.openDialogs > 0 ? main.height : parent.height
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
            onLoaded: screenFade.restart()
            NumberAnimation {
                id: screenFade
                target: screenLoader.item
                property: "opacity"
                from: 0
                to: 1
                duration: Theme.screenFadeMs
            }
        }

        Item {
            id: dialogLayer
            objectName: "dialogLayer"
            anchors.fill: parent
            z: 10
        }

        // Stands above the setup screen for as long as the device stays revoked; it does not time out.
        Notice {
            objectName: "revokedNotice"
            z: 20
            visible: main.app.screen === "setup" && main.app.sync.revoked
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.toastBottom
            kind: "error"
            text: Tr.t("revoked")
        }

        // Toasts run in the top bar's empty middle, where they cover none of the screen's controls
        // (the cart's rows and the last-sale banner sit lower). Over an open dialog they go above or
        // below its box where there is room, else to the window's foot, or under the dialog's head
        // when the field with the focus is down there: never over its title or that field.
        ToastView {
            id: toastView
            z: 30
            // The lane's bar spans the window from its left edge, so the lane's own x is the window's.
            readonly property Item lane: Layers.toastLane
            readonly property Item box: Layers.dialogBox
            // Mapped afresh whenever the box moves or resizes (the names make the binding depend on them).
            readonly property rect boxRect: {
                if (!box)
                    return Qt.rect(0, 0, 0, 0);
                const moved = box.x + box.y + box.width + box.height;
                return moved === moved ? box.mapToItem(parent, 0, 0, box.width, box.height) : Qt.rect(0, 0, 0, 0);
            }
            readonly property Item focusItem: Window.activeFocusItem
            readonly property real focusBottom: {
                if (!focusItem || !box)
                    return 0;
                const moved = focusItem.y + focusItem.height + boxRect.y;
                return moved === moved ? focusItem.mapToItem(parent, 0, focusItem.height).y : 0;
            }
            maxWidth: box ? Theme.toastMaxWidth : lane ? Math.max(lane.width, 320) : Theme.toastMaxWidth
            shown: box ? 2 : 1
            x: box ? boxRect.x + (boxRect.width - width) / 2
                   : lane ? lane.x + (lane.width - width) / 2 : (parent.width - width) / 2
            y: {
                if (!box || height === 0)
                    return 6;
                if (boxRect.y >= height + 12)
                    return (boxRect.y - height) / 2;
                const below = parent.height - boxRect.y - boxRect.height;
                if (below >= height + 12)
                    return boxRect.y + boxRect.height + (below - height) / 2;
                const foot = parent.height - height - 6;
                return focusBottom > foot ? boxRect.y + 68 : foot;
            }
        }

        CloseWarningDialog {
            app: main.app
            anchors.fill: parent
            z: 40
        }
    }

    OnScreenKeyboard {
        id: keyboard
        objectName: "keyboard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onHeightChanged: centreTimer.restart()
    }

    // Once the keyboard has moved, or the focus moved to another field under it, bring the focused field
    // to the top of its scrolling view, so the rows under it stay in sight too.
    Connections {
        target: main.Window.window
        function onActiveFocusItemChanged() { if (Keyboard.open) centreTimer.restart(); }
    }
    Timer {
        id: centreTimer
        interval: 60
        onTriggered: {
            const field = main.Window.activeFocusItem;
            if (!Keyboard.open || !field)
                return;
            for (let view = field.parent; view; view = view.parent) {
                if (view.contentY !== undefined && view.contentHeight !== undefined) {
                    // Near the top of the view, its label above it still in sight: what follows the
                    // field (a list of matches) shows under it.
                    const y = field.mapToItem(view.contentItem, 0, 0).y;
                    const target = y - Math.min(Theme.fieldLabelRoom, view.height / 4);
                    view.contentY = Math.max(0, Math.min(target, view.contentHeight - view.height));
                    return;
                }
            }
        }
    }

    // qmllint disable unqualified
    Component { id: bootScreen; BootScreen { app: main.app } }
    Component { id: setupScreen; SetupScreen { app: main.app } }
    Component { id: noServerCard; NoServerCard { app: main.app } }
    Component { id: loginScreen; LoginScreen { app: main.app } }
    Component { id: saleScreen; SaleScreen { app: main.app } }
    // qmllint enable unqualified

    Connections {
        target: main.app
        function onToast(kind, key, params) { Toasts.show(Tr.t(key, params), kind, "", undefined); }
    }
}
