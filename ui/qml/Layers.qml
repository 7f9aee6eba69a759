pragma Singleton
import QtQuick

// Where dialogs are drawn: Main sets the layer that covers the application area (which ends at the
// on-screen keyboard's top edge). openDialogs counts the dialogs open now: while any is, the screen
// behind keeps its full height instead of shrinking above the keyboard.
QtObject {
    property Item dialogs: null
    property int openDialogs: 0
    // Where toasts run on the current screen (an empty strip of it); null: across the top middle.
    property Item toastLane: null
    // The boxes of the open dialogs, the newest last: toasts keep clear of the newest one's title.
    property var dialogBoxes: []
    readonly property Item dialogBox: dialogBoxes.length > 0 ? dialogBoxes[dialogBoxes.length - 1] : null
    function dialogOpened(box) { dialogBoxes = dialogBoxes.filter(b => b !== box).concat([box]); }
    function dialogClosed(box) { dialogBoxes = dialogBoxes.filter(b => b !== box); }
}
