import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The top bar: shop and point of sale, the online and unsent pills, the clock, the cashier and the
// buttons (held sales, settings, exit).
Rectangle {
    id: topBar
    objectName: "topbar"

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen

    height: Theme.topBarHeight
    color: Theme.tinted ? Theme.tier : Theme.topbar

    Row {
        id: leftBlock
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Logo { width: 30; height: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: topBar.screen.sale ? topBar.screen.sale.shopName : ""
                color: Theme.topbarText
                font.pixelSize: Theme.fsBody
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                text: topBar.screen.sale ? topBar.screen.sale.pointOfSaleName : ""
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
                color: topBar.screen.app.sync.online ? Theme.netOn : Theme.netOff
            }
            Text {
                text: Tr.t(topBar.screen.app.sync.online ? "online" : "offline")
                color: Theme.topbarText
                font.pixelSize: Theme.fsHint
                font.family: Theme.fontFamily
            }
        }
        Rectangle {
            id: pendingPill
            objectName: "pendingPill"
            // Every kind of record still on its way to the server counts (receipts, refunds, cash
            // moves, session events); the tip names them with the oldest of each.
            readonly property int count: Math.max(topBar.screen.app.sync.pendingCount, topBar.screen.app.sync.unsentTotal)
            readonly property string details: {
                const lines = [];
                for (const kind of screen.app.sync.backlog) {
                    if (kind.unsent > 0)
                        lines.push(Tr.t(Tr.backlogKey(kind.kind), { n: kind.unsent })
                                   + (kind.oldestText ? " · " + Tr.t("backlogOldest", { at: kind.oldestText }) : ""));
                }
                return lines.join("\n");
            }
            visible: count > 0
            anchors.verticalCenter: parent.verticalCenter
            height: 26
            width: pendingText.implicitWidth + 20
            radius: 13
            color: Theme.accent
            Text {
                id: pendingText
                anchors.centerIn: parent
                text: Tr.t("inQueue", { n: pendingPill.count })
                color: Theme.onAccent
                font.pixelSize: Theme.fsHint
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            // Opens the receipts history on the unsent receipts.
            MouseArea {
                id: pendingArea
                anchors.fill: parent
                hoverEnabled: true
                ToolTip.visible: containsMouse && pendingPill.details !== ""
                ToolTip.text: pendingPill.details
                enabled: topBar.screen.sale !== null && topBar.screen.sale.dialog === SaleDialog.None
                onClicked: topBar.screen.sale.openReceipts(true)
            }
        }

        // Terminal operations whose outcome is still open: the list that settles them.
        Rectangle {
            id: attemptsPill
            objectName: "attemptsPill"
            readonly property int count: topBar.screen.sale ? topBar.screen.checkout ? topBar.screen.checkout.openAttempts.count : 0 : 0
            visible: count > 0
            anchors.verticalCenter: parent.verticalCenter
            height: 26
            width: attemptsRow.implicitWidth + 20
            radius: 13
            color: Theme.dangerFill
            Accessible.role: Accessible.Button
            Accessible.name: Tr.t("termAttempts") + ": " + count
            // The label gives way (elided) before the count does: the bar is shared with the tier
            // picker and the cashier.
            Row {
                id: attemptsRow
                anchors.centerIn: parent
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 230)
                    elide: Text.ElideRight
                    text: "⚠ " + Tr.t("termAttempts")
                    color: "white"
                    font.pixelSize: Theme.fsHint
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Item { width: 6; height: 1 }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(18, attemptsCount.implicitWidth + 8)
                    height: 18
                    radius: 9
                    color: "white"
                    Text {
                        id: attemptsCount
                        anchors.centerIn: parent
                        text: attemptsPill.count
                        color: Theme.dangerFill
                        font.pixelSize: Theme.fsHint
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: topBar.screen.sale !== null && topBar.screen.sale.dialog === SaleDialog.None
                onClicked: topBar.screen.sale.openDialog(SaleDialog.Attempts)
            }
        }
    }

    // The bar's free middle: toasts run there, over no control.
    Item {
        id: toastLane
        anchors.left: leftBlock.right
        anchors.right: rightBlock.left
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: parent.height
        Component.onCompleted: Layers.toastLane = toastLane
        Component.onDestruction: if (Layers.toastLane === toastLane) Layers.toastLane = null
    }

    Row {
        id: rightBlock
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        TierPicker {
            objectName: "tierPicker"
            tinted: Theme.tinted
            anchors.verticalCenter: parent.verticalCenter
            tiers: topBar.screen.sale ? topBar.screen.sale.tier.list : []
            activeCode: topBar.screen.sale ? topBar.screen.sale.tier.active : ""
            activeName: topBar.screen.sale ? topBar.screen.sale.tier.activeName : ""
            locked: topBar.screen.sale ? topBar.screen.sale.tier.locked : true
            onChosen: function (code) { topBar.screen.sale.tier.choose(code); }
            onDenied: topBar.screen.sale.tier.deny()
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
                    text: topBar.screen.sale ? topBar.screen.sale.cashierInitials : ""
                    color: Theme.onBrand
                    font.pixelSize: Theme.fsHint
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: topBar.screen.sale ? topBar.screen.sale.cashierName : ""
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
                text: topBar.screen.app.language.clockText(clock.now)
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
            objectName: "adminButton"
            anchors.verticalCenter: parent.verticalCenter
            role: "topbar"
            text: Tr.t("admin")
            onClicked: topBar.screen.sale.openDialog(SaleDialog.Admin)
        }
        KButton {
            objectName: "settingsButton"
            anchors.verticalCenter: parent.verticalCenter
            role: "topbar"
            text: "⚙"
            Accessible.name: Tr.t("settings")
            onClicked: topBar.screen.sale.openDialog(SaleDialog.Settings)
        }
        KButton {
            objectName: "exitButton"
            anchors.verticalCenter: parent.verticalCenter
            role: "topbar"
            text: Tr.t("exit")
            onClicked: topBar.screen.logout()
        }
    }
}
