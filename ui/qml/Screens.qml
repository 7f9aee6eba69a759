pragma Singleton
import QtQuick

// The monitors as the system lists them, each told apart by a key of its name, position and size
// and, for two that agree in all of these, its place in the list: two monitors of one model share a
// name. The customer display's setting stores that key; a setting stored before keys (a bare name)
// still finds its monitor.
QtObject {
    readonly property var all: Qt.application.screens // qmllint disable type

    function baseOf(screen) {
        return screen ? screen.name + "@" + screen.virtualX + "," + screen.virtualY + " "
                        + screen.width + "x" + screen.height : "";
    }
    function keyAt(index) {
        return index >= 0 && index < all.length ? baseOf(all[index]) + "#" + index : "";
    }
    // The key of the monitor a window is on, from its `Screen` attached object.
    function keyOfWindowScreen(screen) {
        const base = baseOf(screen);
        for (let i = 0; i < all.length; ++i) {
            if (baseOf(all[i]) === base)
                return keyAt(i);
        }
        return base;
    }

    // The index of the monitor a stored key names, or -1 when it is not connected. A key whose
    // monitor moved in the list, or a bare name, takes the first that fits and is not `avoidKey`'s
    // (the till's own) when another fits too.
    function find(stored, avoidKey) {
        if (!stored)
            return -1;
        for (let i = 0; i < all.length; ++i) {
            if (keyAt(i) === stored)
                return i;
        }
        const hash = stored.lastIndexOf("#");
        const base = hash >= 0 ? stored.slice(0, hash) : stored;
        let found = -1;
        for (let i = 0; i < all.length; ++i) {
            const fits = baseOf(all[i]) === base || all[i].name === stored;
            if (fits && (found < 0 || keyAt(found) === avoidKey))
                found = i;
        }
        return found;
    }
}
