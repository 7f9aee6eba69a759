import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The screen a cashier spends the day on. Every rule lives in the sale model (`app.sale`); this file
// lays it out, keeps the scanner field focused and routes presses and keys to the model.
Item {
    id: screen
    objectName: "saleScreen"

    required property QtObject app
    readonly property QtObject sale: app.sale
    readonly property QtObject cart: sale ? sale.cart : null
    readonly property QtObject cards: sale ? sale.cards : null
    readonly property bool hasLines: cart !== null && cart.count > 0

    Binding { target: Theme; property: "tinted"; value: screen.sale !== null && screen.sale.tinted }
    Binding { target: Theme; property: "tier"; value: screen.sale && screen.sale.tinted ? screen.sale.tintFill : Theme.brandFill }
    Binding {
        target: Theme
        property: "tierText"
        value: screen.sale && screen.sale.tinted ? (Theme.dark ? screen.sale.tintDark : screen.sale.tintLight) : Theme.text
    }

    // A dialog closed itself (Escape, ×, overlay, done): the slot empties once its handler has run,
    // unless another dialog took the slot meanwhile.
    function dialogClosed(kind) {
        Qt.callLater(function () {
            if (screen.sale && screen.sale.dialog === kind)
                screen.sale.closeDialog();
        });
    }

    // The scanner types into the search field: it takes the focus back whenever no dialog is open.
    function refocus() {
        Qt.callLater(function () {
            if (screen.sale && screen.sale.dialog === "" && !searchField.activeFocus)
                searchField.forceActiveFocus();
        });
    }

    Component.onCompleted: {
        Keyboard.hide();
        searchField.forceActiveFocus();
        sale.opened();
    }

    SalePrinting {
        id: printing
        app: screen.app
        devices: Devices
        onToast: function (kind, key, params) { Toasts.show(Tr.t(key, params), kind, "", undefined); }
    }

    Connections {
        target: screen.sale
        function onDialogChanged() {
            if (screen.sale.dialog === "")
                screen.refocus();
            else
                searchField.focus = false;
        }
        function onToast(kind, key, params) { Toasts.show(Tr.t(key, params), kind, "", undefined); }
        function onLineRemoved(name, token) {
            const sale = screen.sale;
            Toasts.show(Tr.t("lineRemoved", { name: name }), "info", Tr.t("undo"), function () { sale.undoRemove(token); });
        }
        function onKeyboardToggleRequested() { Keyboard.toggle(); }
        function onSaleCompleted(receipt) { printing.afterSale(receipt, screen.sale.cashier); }
        function onLogoutRequested() { screen.app.onLogout(); }
    }

    // Function keys work wherever the focus is; the model ignores them while a dialog is open.
    component FunctionKey: Shortcut {
        required property int key
        context: Qt.WindowShortcut
        onActivated: if (screen.sale) screen.sale.functionKey(key)
    }
    FunctionKey { sequence: "F2"; key: Qt.Key_F2 }
    FunctionKey { sequence: "F3"; key: Qt.Key_F3 }
    FunctionKey { sequence: "F4"; key: Qt.Key_F4 }
    FunctionKey { sequence: "F9"; key: Qt.Key_F9 }
    FunctionKey { sequence: "F12"; key: Qt.Key_F12 }

    // A press outside any input field gives the focus back to the search field.
    MouseArea {
        anchors.fill: parent
        z: 1000
        propagateComposedEvents: true
        onPressed: function (mouse) { mouse.accepted = false; }
        onReleased: function (mouse) { mouse.accepted = false; screen.refocus(); }
    }

    // ---- top bar -------------------------------------------------------------------------------
    Rectangle {
        id: topBar
        objectName: "topbar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.topBarHeight
        color: Theme.tinted ? Theme.tier : Theme.topbar

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Logo { width: 30; height: 30; anchors.verticalCenter: parent.verticalCenter }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: screen.sale ? screen.sale.shopName : ""
                    color: Theme.topbarText
                    font.pixelSize: Theme.fsBody
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    text: screen.sale ? screen.sale.pointOfSaleName : ""
                    visible: text !== ""
                    color: Theme.topbarText
                    opacity: 0.75
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }
            Row {
                objectName: "netState"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9; height: 9; radius: 4.5
                    color: screen.app.online ? Theme.netOn : Theme.netOff
                }
                Text {
                    text: Tr.t(screen.app.online ? "online" : "offline")
                    color: Theme.topbarText
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }
            Rectangle {
                objectName: "pendingPill"
                visible: screen.app.pendingCount > 0
                anchors.verticalCenter: parent.verticalCenter
                height: 26
                width: pendingText.implicitWidth + 20
                radius: 13
                color: Theme.accent
                Text {
                    id: pendingText
                    anchors.centerIn: parent
                    text: Tr.t("inQueue", { n: screen.app.pendingCount })
                    color: Theme.onAccent
                    font.pixelSize: Theme.fsHint
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            TierPicker {
                objectName: "tierPicker"
                tinted: Theme.tinted
                anchors.verticalCenter: parent.verticalCenter
                tiers: screen.sale ? screen.sale.tiers : []
                activeCode: screen.sale ? screen.sale.activeTier : ""
                activeName: screen.sale ? screen.sale.activeTierName : ""
                locked: screen.sale ? screen.sale.tierLocked : true
                onChosen: function (code) { screen.sale.chooseTier(code); }
                onDenied: screen.sale.denyTier()
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    width: 34; height: 34; radius: 17
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.brandFill
                    Text {
                        anchors.centerIn: parent
                        text: screen.sale ? screen.sale.cashierInitials : ""
                        color: Theme.onBrand
                        font.pixelSize: Theme.fsHint
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.sale ? screen.sale.cashierName : ""
                    color: Theme.topbarText
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, 180)
                }
            }
            Column {
                id: clock
                objectName: "clock"
                anchors.verticalCenter: parent.verticalCenter
                property date now: new Date()
                Timer {
                    interval: 1000
                    running: true
                    repeat: true
                    onTriggered: clock.now = new Date()
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.app.language.clockText(clock.now)
                    color: Theme.topbarText
                    font.pixelSize: Theme.fsBody
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Qt.formatDate(clock.now, "dd.MM")
                    color: Theme.topbarText
                    opacity: 0.75
                    font.pixelSize: Theme.fsHint
                    font.family: Theme.fontFamily
                }
            }
            KButton {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                role: "topbar"
                text: "⚙"
                Accessible.name: Tr.t("settings")
                onClicked: screen.sale.openDialog("settings", {})
            }
            KButton {
                objectName: "exitButton"
                anchors.verticalCenter: parent.verticalCenter
                role: "topbar"
                text: Tr.t("exit")
                onClicked: screen.logout()
            }
        }
    }

    // ---- search bar ----------------------------------------------------------------------------
    Rectangle {
        id: searchBar
        objectName: "searchbar"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.searchFieldHeight + 20
        color: Theme.surface
        z: 20

        Row {
            id: searchButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            KButton {
                objectName: "keyboardButton"
                visible: screen.app.touch
                text: Tr.t("keyboard") + "  F9"
                highlighted: Keyboard.open
                onClicked: Keyboard.toggle()
            }
        }

        KTextField {
            id: searchField
            objectName: "searchField"
            // A scanner types here all day: the on-screen keyboard opens only by F9 or its button.
            property bool noVirtualKeyboard: true
            anchors.left: parent.left
            anchors.right: searchButtons.left
            anchors.margins: 12
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: Theme.searchFieldHeight
            font.pixelSize: Theme.fsField
            placeholderText: Tr.t("searchPlaceholder")
            text: screen.sale ? screen.sale.searchText : ""
            onTextEdited: screen.sale.searchText = text
            Keys.onReturnPressed: screen.sale.submitCode()
            Keys.onEnterPressed: screen.sale.submitCode()
            Keys.onEscapePressed: screen.sale.clearSearch()
            onActiveFocusChanged: if (!activeFocus) screen.refocus()
        }

        // The results under the field.
        Rectangle {
            id: results
            objectName: "searchResults"
            anchors.top: searchField.bottom
            anchors.topMargin: 6
            anchors.left: searchField.left
            anchors.right: searchField.right
            visible: screen.sale !== null && screen.sale.searchListWanted && (!screen.app.touch || Keyboard.open)
            height: resultList.count === 0 ? 56 : Math.min(resultList.contentHeight, 420) + 2
            radius: Theme.radius
            color: Theme.popover
            border.color: Theme.border

            Text {
                visible: resultList.count === 0
                anchors.centerIn: parent
                text: Tr.t("nothingFound")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            ListView {
                id: resultList
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: screen.sale ? screen.sale.searchResults : []
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    height: 52
                    color: rowArea.pressed ? Theme.brandSoft : rowArea.containsMouse ? Theme.surface2 : "transparent"
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: priceText.left
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: modelData.name
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.family: Theme.fontFamily
                        }
                        Text {
                            visible: modelData.barcode !== ""
                            text: modelData.barcode
                            color: Theme.muted
                            font.pixelSize: Theme.fsHint
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        id: priceText
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.priceText
                        color: Theme.text
                        font.pixelSize: Theme.fsBody
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: screen.sale.addSearchResult(index)
                    }
                }
            }
        }
    }

    // ---- demo strip ----------------------------------------------------------------------------
    Rectangle {
        id: demoStrip
        objectName: "demoStrip"
        anchors.top: searchBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: screen.sale !== null && screen.sale.demo
        height: visible ? 48 : 0
        color: Theme.warnSoft

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: demoButtons.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                id: demoTagBox
                anchors.verticalCenter: parent.verticalCenter
                width: demoTag.implicitWidth + 14
                height: 22
                radius: 4
                color: Theme.demoTag
                Text {
                    id: demoTag
                    anchors.centerIn: parent
                    text: "DEMO"
                    color: "#1f1300"
                    font.pixelSize: Theme.fsHint
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: screen.sale ? Tr.t("demoCatalog", { n: screen.sale.itemCountText }) + " · "
                                    + Tr.t("demoQuick", { f: screen.sale.quickSectionCount, n: screen.sale.quickItemRefs }) : ""
                color: Theme.warnText
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
                width: parent.width - demoTagBox.width - parent.spacing
                elide: Text.ElideRight
            }
        }
        Row {
            id: demoButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            KButton {
                objectName: "demoFill"
                implicitHeight: 36
                text: Tr.t("demoFill")
                onClicked: screen.sale.demoFill()
            }
            KButton {
                objectName: "demoClear"
                implicitHeight: 36
                text: Tr.t("demoClear")
                enabled: screen.hasLines
                onClicked: screen.sale.demoClear()
            }
            KButton {
                objectName: "demoExit"
                implicitHeight: 36
                text: Tr.t("demoExit")
                onClicked: screen.app.leaveDemo()
            }
        }
    }

    // ---- bottom bar (anchored first so the cart fills what is left) ------------------------------
    Rectangle {
        id: bottomBar
        objectName: "bottombar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.payButtonHeight + 28
        color: Theme.surface

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: Theme.tinted ? 4 : 1
            color: Theme.tinted ? Theme.tier : Theme.border
        }

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            KButton {
                objectName: "quickButton"
                text: Tr.t("quickItem") + "  F2"
                onClicked: screen.sale.functionKey(Qt.Key_F2)
            }
            KButton {
                objectName: "universalButton"
                text: Tr.t("universalItem") + "  F3"
                onClicked: screen.sale.functionKey(Qt.Key_F3)
            }
            KButton {
                objectName: "holdButton"
                text: Tr.t(screen.hasLines ? "hold" : "held") + "  F4"
                onClicked: screen.sale.functionKey(Qt.Key_F4)
                Rectangle {
                    visible: screen.heldCount > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: -6
                    width: Math.max(22, heldBadge.implicitWidth + 10)
                    height: 22
                    radius: 11
                    color: Theme.accent
                    Text {
                        id: heldBadge
                        anchors.centerIn: parent
                        text: screen.heldCount
                        color: Theme.onAccent
                        font.pixelSize: Theme.fsHint
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 18
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("total") + " · " + Tr.t("positions", { n: screen.cart ? screen.cart.count : 0 }) + " ·"
                        color: Theme.muted
                        font.pixelSize: Theme.fsLabel
                        font.family: Theme.fontFamily
                    }
                    Rectangle {
                        objectName: "tierTag"
                        anchors.verticalCenter: parent.verticalCenter
                        width: tierTagText.implicitWidth + (Theme.tinted ? 14 : 0)
                        height: 22
                        radius: 4
                        color: Theme.tinted ? Theme.tier : "transparent"
                        Text {
                            id: tierTagText
                            anchors.centerIn: parent
                            text: screen.sale ? screen.sale.activeTierName : ""
                            color: Theme.tinted ? "white" : Theme.muted
                            font.pixelSize: Theme.fsLabel
                            font.weight: Theme.tinted ? Font.Bold : Font.Normal
                            font.family: Theme.fontFamily
                        }
                    }
                }
                Text {
                    objectName: "totalAmount"
                    anchors.right: parent.right
                    text: screen.cards ? screen.cards.toPayText : ""
                    color: Theme.tinted ? Theme.tierText : Theme.text
                    font.pixelSize: Theme.fsDisplay
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
            KButton {
                objectName: "payButton"
                role: "pay"
                large: true
                implicitWidth: Theme.payButtonWidth
                implicitHeight: Theme.payButtonHeight
                enabled: screen.hasLines
                text: Tr.t("pay") + "  F12"
                onClicked: screen.sale.pay()
            }
        }
    }

    // ---- card bar ------------------------------------------------------------------------------
    Rectangle {
        id: cardBar
        objectName: "cardBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        visible: screen.cards !== null && screen.cards.barVisible
        height: visible ? 52 : 0
        color: Theme.surface2

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14

            Row {
                visible: screen.cards !== null && screen.cards.hasCard
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.cards ? Tr.t(screen.cards.cardIsCashback ? "cardCashback" : "cardDiscount", { p: screen.cards.percentText }) : ""
                    color: Theme.text
                    font.pixelSize: Theme.fsLabel
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: screen.cards ? screen.cards.holder : ""
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: screen.cards && screen.cards.discountText !== "" ? "−" + screen.cards.discountText : ""
                    color: Theme.payText
                    font.pixelSize: Theme.fsLabel
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: screen.cards !== null && screen.cards.cardIsCashback
                    text: screen.cards ? Tr.t("bonusBalance", { sum: screen.cards.balanceText }) : ""
                    color: Theme.muted
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                Switch {
                    objectName: "useBonus"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: screen.cards !== null && screen.cards.bonusOffered
                    focusPolicy: Qt.NoFocus
                    checked: screen.cards !== null && screen.cards.useBonus
                    text: screen.cards ? Tr.t("useBonus", { sum: screen.cards.bonusOfferText }) : ""
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                    onToggled: screen.cards.useBonus = checked
                }
                KButton {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 34
                    text: "✕"
                    Accessible.name: Tr.t("cardRemove")
                    onClicked: screen.cards.removeCard()
                }
            }
            Row {
                visible: screen.cards !== null && screen.cards.hasSeller
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.cards ? Tr.t("sellerSet", { name: screen.cards.sellerName }) : ""
                    color: Theme.text
                    font.pixelSize: Theme.fsLabel
                    font.family: Theme.fontFamily
                }
                KButton {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 34
                    text: "✕"
                    Accessible.name: Tr.t("cardRemove")
                    onClicked: screen.cards.removeSeller()
                }
            }
        }
    }

    // ---- cart ----------------------------------------------------------------------------------
    Rectangle {
        id: cartArea
        anchors.top: demoStrip.bottom
        anchors.bottom: cardBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border

        readonly property int colNo: 48
        readonly property int colQty: 190
        readonly property int colPrice: 150
        readonly property int colSum: 150
        readonly property int colRemove: 56

        Rectangle {
            id: cartHead
            visible: screen.hasLines
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 1
            height: 40
            radius: Theme.radius
            color: Theme.surface2
            Row {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                HeadCell { width: cartArea.colNo; text: Tr.t("colNo") }
                HeadCell { width: parent.width - cartArea.colNo - cartArea.colQty - cartArea.colPrice - cartArea.colSum - cartArea.colRemove; text: Tr.t("colName") }
                HeadCell { width: cartArea.colQty; text: Tr.t("colQty"); horizontalAlignment: Text.AlignHCenter }
                HeadCell { width: cartArea.colPrice; text: Tr.t("colPrice"); horizontalAlignment: Text.AlignRight }
                HeadCell { width: cartArea.colSum; text: Tr.t("colSum"); horizontalAlignment: Text.AlignRight }
            }
        }

        ListView {
            id: cartList
            objectName: "cartList"
            anchors.top: cartHead.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 1
            visible: screen.hasLines
            clip: true
            model: screen.cart
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: CartRow {
                width: cartList.width
                sale: screen.sale
                colNo: cartArea.colNo
                colQty: cartArea.colQty
                colPrice: cartArea.colPrice
                colSum: cartArea.colSum
                colRemove: cartArea.colRemove
                mayDelete: screen.sale !== null && screen.sale.mayDeleteLine
            }
            Connections {
                target: screen.cart
                function onScrollToRow(row) { cartList.positionViewAtIndex(row, ListView.Contain); }
            }
        }

        Column {
            objectName: "emptyCart"
            visible: !screen.hasLines
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("emptyTitle")
                color: Theme.text
                font.pixelSize: Theme.fsTitle
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("emptyHint")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("emptyTip", { tier: screen.sale ? screen.sale.activeTierName : "" })
                color: Theme.tinted ? Theme.tierText : Theme.muted
                font.pixelSize: Theme.fsLabel
                font.family: Theme.fontFamily
            }
        }

        // The tier's frame over the cart's edge.
        Rectangle {
            anchors.fill: parent
            visible: Theme.tinted
            color: "transparent"
            radius: Theme.radius
            border.width: 4
            border.color: Theme.tier
        }

        // The last sale, over the bottom edge of the cart until lines are added again.
        Rectangle {
            objectName: "lastSaleBanner"
            visible: screen.sale !== null && screen.sale.lastSaleVisible
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            width: bannerRow.implicitWidth + 36
            height: 52
            radius: Theme.radius
            color: Theme.okBanner
            border.color: Theme.okBorder
            Row {
                id: bannerRow
                anchors.centerIn: parent
                spacing: 16
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.sale ? Tr.t("lastSale", { no: screen.sale.lastSaleNo, sum: screen.sale.lastSaleTotalText }) : ""
                    color: Theme.text
                    font.pixelSize: Theme.fsBody
                    font.family: Theme.fontFamily
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("change") + " " + (screen.sale ? screen.sale.lastSaleChangeText : "")
                    color: Theme.payText
                    font.pixelSize: Theme.fsBody
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
        }
    }

    component HeadCell: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: Theme.muted
        font.pixelSize: Theme.fsHint
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        elide: Text.ElideRight
    }

    // ---- dialogs: at most one, the kind the model names ------------------------------------------
    Loader {
        id: linePrompt
        active: screen.sale !== null && (screen.sale.dialog === "qty" || screen.sale.dialog === "price")
        sourceComponent: NumberPrompt {
            id: prompt
            readonly property var data: screen.sale.dialogData
            readonly property bool forQty: screen.sale.dialog === "qty"
            objectName: "linePrompt"
            title: data.title
            initial: data.initial
            suffix: data.suffix
            allowDecimal: data.allowDecimal
            leftStep: data.leftStep
            rightStep: data.rightStep
            validate: function (number) {
                const error = prompt.forQty ? screen.sale.submitQty(data.key, number) : screen.sale.submitPrice(data.key, number);
                return error === "" ? undefined : error;
            }
            onClosed: screen.dialogClosed(screen.sale.dialog)
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "pickBarcode"
        sourceComponent: ModalDialog {
            objectName: "pickBarcodeDialog"
            title: Tr.t("chooseItem")
            dialogWidth: 620
            onClosed: screen.dialogClosed("pickBarcode")
            Component.onCompleted: open()
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("barcodeMany")
                color: Theme.muted
                font.pixelSize: Theme.fsBody
                font.family: Theme.fontFamily
            }
            Repeater {
                model: screen.sale.dialogData.items
                delegate: Button {
                    required property var modelData
                    required property int index
                    objectName: "pick" + index
                    width: parent.width
                    height: 64
                    focusPolicy: Qt.NoFocus
                    onClicked: screen.sale.choosePicked(index)
                    background: Rectangle {
                        radius: Theme.radius
                        color: parent.down ? Theme.brandSoft : parent.hovered ? Theme.surface2 : Theme.field
                        border.color: Theme.border
                    }
                    contentItem: Item {
                        Column {
                            anchors.left: parent.left
                            anchors.right: pickPrice.left
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: modelData.name
                                color: Theme.text
                                font.pixelSize: Theme.fsBody
                                font.family: Theme.fontFamily
                            }
                            Text {
                                text: modelData.barcodes
                                color: Theme.muted
                                font.pixelSize: Theme.fsHint
                                font.family: Theme.fontFamily
                            }
                        }
                        Text {
                            id: pickPrice
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.priceText
                            color: Theme.text
                            font.pixelSize: Theme.fsBody
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "quick"
        sourceComponent: QuickItemsDialog {
            objectName: "quickDialog"
            model: screen.sale.quick
            onClosed: screen.dialogClosed("quick")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "universal"
        sourceComponent: UniversalItemDialog {
            objectName: "universalDialog"
            onAdded: function (name, price, qty) { screen.sale.addUniversal(name, price, qty); }
            onClosed: screen.dialogClosed("universal")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "settings"
        sourceComponent: SettingsDialog {
            objectName: "settingsDialog"
            app: screen.app
            cashier: screen.sale.cashier
            onClosed: screen.dialogClosed("settings")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "pay"
        sourceComponent: PaymentDialog {
            objectName: "paymentDialog"
            model: screen.sale.payment
            onClosed: screen.dialogClosed("pay")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "held"
        sourceComponent: HeldListDialog {
            objectName: "heldDialog"
            held: screen.sale.held
            onClosed: screen.dialogClosed("held")
            Component.onCompleted: open()
        }
    }

    Loader {
        active: screen.sale !== null && screen.sale.dialog === "heldWarn"
        sourceComponent: HeldWarnDialog {
            objectName: "heldWarnDialog"
            count: screen.sale.heldCount
            onShowHeld: screen.sale.openDialog("held", {})
            onLogoutAnyway: screen.sale.logoutAnyway()
            onClosed: screen.dialogClosed("heldWarn")
            Component.onCompleted: open()
        }
    }

    readonly property int heldCount: sale ? sale.heldCount : 0
    function logout() {
        screen.sale.logout();
    }
}
