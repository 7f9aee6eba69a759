import QtQuick
import Kassa.Ui

// A section's title on a settings tab: small, muted, a little space above.
Text {
    width: parent ? parent.width : 0
    topPadding: 6
    wrapMode: Text.Wrap
    color: Theme.muted
    font.pixelSize: Theme.fsLabel
    font.weight: Font.DemiBold
    font.family: Theme.fontFamily
}
