import QtQuick
import QtQuick.Controls.Basic
import Kassa.Ui

// The demo strip: says the till runs on demo data, offers to fill or clear the cart, and opens the
// list of demo cards and clients a newcomer can try.
Rectangle {
    id: demoStrip
    objectName: "demoStrip"

    // The sale screen. Untyped: naming its type here would make the screen and this file depend on
    // each other, which the engine refuses.
    required property var screen

    visible: screen.sale !== null && screen.sale.demo
    // The counts wrap to a second line rather than lose their end.
    height: visible ? Math.max(48, demoText.implicitHeight + 12) : 0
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
            id: demoText
            objectName: "demoText"
            width: parent.width - demoTagBox.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: demoStrip.screen.sale ? Tr.t("demoCatalog", { n: demoStrip.screen.sale.itemCountText }) + " · "
                                + Tr.t("demoQuick", { f: demoStrip.screen.sale.quickSectionCount, n: demoStrip.screen.sale.quickItemRefs }) : ""
            color: Theme.warnText
            font.pixelSize: Theme.fsLabel
            font.family: Theme.fontFamily
        }
    }
    Row {
        id: demoButtons
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        KButton {
            objectName: "demoCards"
            implicitHeight: 36
            text: Tr.t("demoCards")
            onClicked: demoStrip.screen.sale.openDialog(SaleDialog.DemoCards)
        }
        KButton {
            objectName: "demoFill"
            implicitHeight: 36
            text: Tr.t("demoFill")
            onClicked: demoStrip.screen.sale.demoAids.fill()
        }
        KButton {
            objectName: "demoClear"
            implicitHeight: 36
            text: Tr.t("demoClear")
            enabled: demoStrip.screen.hasLines
            onClicked: demoStrip.screen.sale.demoAids.clear()
        }
        KButton {
            objectName: "demoExit"
            implicitHeight: 36
            text: Tr.t("demoExit")
            onClicked: demoStrip.screen.app.leaveDemo()
        }
    }
}
