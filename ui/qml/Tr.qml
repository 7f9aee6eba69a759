pragma Singleton
import QtQuick

// Text lookup for the screens. Reading `language.lang` here makes every binding that calls t()
// redraw when the language changes.
QtObject {
    property QtObject language: null

    function t(key, params) {
        if (!language)
            return key;
        const lang = language.lang;
        return lang ? language.t(key, params || {}) : key;
    }
}
