import QtQuick
import Kassa.Ui

// A small coloured tag: a record status ("pending", "synced", "error") or "refund".
Rectangle {
    property string status
    property string label: Tr.t(status === "pending" ? "statusPending" : status === "error" ? "statusError"
                                : status === "synced" ? "statusSynced" : "refund")
    width: tagText.implicitWidth + 14
    height: 22
    radius: 6
    color: status === "pending" ? Theme.warnSoft : status === "synced" ? Theme.okSoft : Theme.dangerSoft
    Text {
        id: tagText
        anchors.centerIn: parent
        text: parent.label
        color: parent.status === "pending" ? Theme.warnText : parent.status === "synced" ? Theme.payText : Theme.danger
        font.pixelSize: Theme.fsHint
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
}
