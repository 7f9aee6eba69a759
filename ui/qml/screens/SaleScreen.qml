pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The screen a cashier spends the day on. Every rule lives in the sale model (`app.sale`); this file
// lays it out, keeps the scanner field focused and routes presses and keys to the model.
Item {
    id: saleScreen
    objectName: "saleScreen"

    required property ApplicationRoot app
    readonly property SaleScreenModel sale: app.sale
    // The card side on the bank terminals: the payment dialog's choice, the views, the open outcomes.
    readonly property CheckoutController checkout: app.checkout
    readonly property CartModel cart: sale ? sale.cart : null
    readonly property CardState cards: sale ? sale.cards : null
    readonly property bool hasLines: cart !== null && cart.count > 0

    readonly property TierSelection tier: sale ? sale.tier : null
    Binding { target: Theme; property: "tinted"; value: saleScreen.tier !== null && saleScreen.tier.tinted }
    Binding { target: Theme; property: "tier"; value: saleScreen.tier && saleScreen.tier.tinted ? saleScreen.tier.tintFill : Theme.brandFill }
    Binding {
        target: Theme
        property: "tierText"
        value: saleScreen.tier && saleScreen.tier.tinted ? (Theme.dark ? saleScreen.tier.tintDark : saleScreen.tier.tintLight) : Theme.text
    }

    // A dialog closed itself (Escape, ×, overlay, done): the slot empties once its handler has run,
    // unless another dialog took the slot meanwhile.
    function dialogClosed(kind) {
        // Qt.callLater reads as a property to the linter of this Qt version, not as a method.
        Qt.callLater(function () { // qmllint disable type
            if (saleScreen.sale && saleScreen.sale.dialog === kind)
                saleScreen.sale.closeDialog();
        });
    }

    // The scanner types into the search field: it takes the focus back whenever no dialog is open.
    function refocus() {
        // Qt.callLater reads as a property to the linter of this Qt version, not as a method.
        Qt.callLater(function () { // qmllint disable type
            if (saleScreen.sale && saleScreen.sale.dialog === SaleDialog.None && !searchBar.field.activeFocus)
                searchBar.field.forceActiveFocus();
        });
    }

    Component.onCompleted: {
        Keyboard.hide();
        searchBar.field.forceActiveFocus();
        sale.opened();
    }

    Connections {
        target: saleScreen.sale
        function onDialogChanged() {
            if (saleScreen.sale.dialog === SaleDialog.None)
                saleScreen.refocus();
            else
                searchBar.field.focus = false;
        }
        // An empty key carries a text of its own (a terminal's refusal, a store failure).
        function onToast(kind, key, params) {
            Toasts.show(key === "" ? params.text : Tr.t(key, params), kind, "", undefined);
        }
        function onKeyboardToggleRequested() { Keyboard.toggle(); }
        function onLogoutRequested() { saleScreen.app.onLogout(); }
    }

    Connections {
        target: saleScreen.sale ? saleScreen.sale.lines : null
        function onLineRemoved(name, token) {
            const lines = saleScreen.sale.lines;
            Toasts.show(Tr.t("lineRemoved", { name: name }), "info", Tr.t("undo"), function () { lines.undoRemove(token); });
        }
    }

    // Function keys work wherever the focus is; the model ignores them while a dialog is open.
    component FunctionKey: Shortcut {
        required property int key
        context: Qt.WindowShortcut
        onActivated: if (saleScreen.sale) saleScreen.sale.functionKey(key)
    }
    FunctionKey { sequence: "F2"; key: Qt.Key_F2 }
    FunctionKey { sequence: "F3"; key: Qt.Key_F3 }
    FunctionKey { sequence: "F4"; key: Qt.Key_F4 }
    FunctionKey { sequence: "F8"; key: Qt.Key_F8 }
    FunctionKey { sequence: "F9"; key: Qt.Key_F9 }
    FunctionKey { sequence: "F12"; key: Qt.Key_F12 }

    // A press outside any input field gives the focus back to the search field.
    MouseArea {
        anchors.fill: parent
        z: 1000
        propagateComposedEvents: true
        onPressed: function (mouse) { mouse.accepted = false; }
        onReleased: function (mouse) { mouse.accepted = false; saleScreen.refocus(); }
    }

    // ---- top bar, search bar and demo strip; the bottom bar and card bar anchored first so the cart
    // fills what is left; the dialogs above them all
    SaleTopBar {
        id: topBar
        screen: saleScreen
        anchors.left: parent.left
        anchors.right: parent.right
    }
    SaleSearchBar {
        id: searchBar
        screen: saleScreen
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
    SaleDemoStrip {
        id: demoStrip
        screen: saleScreen
        anchors.top: searchBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
    SaleBottomBar {
        id: bottomBar
        screen: saleScreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    SaleCardBar {
        id: cardBar
        screen: saleScreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
    }
    SaleCart {
        id: cartArea
        screen: saleScreen
        anchors.top: demoStrip.bottom
        anchors.bottom: cardBar.top
        anchors.left: parent.left
        anchors.right: parent.right
    }
    SaleDialogs { screen: saleScreen; anchors.fill: parent }

    readonly property int heldCount: sale ? sale.heldCount : 0
    function logout() {
        saleScreen.sale.logout();
    }
}
