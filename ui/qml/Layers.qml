pragma Singleton
import QtQuick

// Where dialogs are drawn: Main sets the layer that covers the application area (which ends at the
// on-screen keyboard's top edge).
QtObject {
    property Item dialogs: null
}
