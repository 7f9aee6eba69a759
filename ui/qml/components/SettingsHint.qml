import QtQuick
import Kassa.Ui

// An explanation under a setting on a settings tab, in the hint size.
Text {
    width: parent ? parent.width : 0
    wrapMode: Text.Wrap
    color: Theme.muted
    font.pixelSize: Theme.fsHint
    font.family: Theme.fontFamily
}
