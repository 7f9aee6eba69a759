pragma Singleton
import QtQuick
import Kassa.Ui

// Text lookup for the screens. Reading `language.lang` here makes every binding that calls t()
// redraw when the language changes.
QtObject {
    property Language language: null

    function t(key, params) {
        if (!language)
            return key;
        const lang = language.lang;
        return lang ? language.t(key, params || {}) : key;
    }

    // The text counting one kind of record still to send ("Чеки: {n}"…).
    function backlogKey(kind) {
        return kind === "receipts" ? "backlogReceipts" : kind === "refunds" ? "backlogRefunds"
             : kind === "cashMoves" ? "backlogCashMoves" : "backlogSessionEvents";
    }
}
