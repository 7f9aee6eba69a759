import QtQuick
import Kassa.Ui

// The settings dialog's general tab: language, theme, touch or not, and the switches for a computer
// that is only a till. `form` is the dialog's SettingsForm.
Column {
    id: generalPanel

    required property SettingsForm form
    spacing: 10

    SettingsHeading { text: Tr.t("language") }
    SegmentedChoice {
        name: "langChoice"
        width: parent.width
        options: [ { value: "kk", label: "Қазақша" }, { value: "ru", label: "Русский" } ]
        current: generalPanel.form.lang
        onChosen: value => generalPanel.form.lang = value
    }

    SettingsHeading { text: Tr.t("theme") }
    SegmentedChoice {
        name: "themeChoice"
        width: parent.width
        options: [ { value: "light", label: Tr.t("themeLight"), glyph: "☀" },
                   { value: "dark", label: Tr.t("themeDark"), glyph: "☾" } ]
        current: generalPanel.form.theme
        onChosen: value => generalPanel.form.theme = value
    }

    SettingsHeading { text: Tr.t("device") }
    SegmentedChoice {
        name: "deviceChoice"
        width: parent.width
        options: [ { value: true, label: Tr.t("touch") }, { value: false, label: Tr.t("nonTouch") } ]
        current: generalPanel.form.touch
        onChosen: value => generalPanel.form.touch = value
    }
    SettingsHint { text: Tr.t("touchHint") }

    SwitchRow {
        objectName: "fastMode"
        width: parent.width
        label: Tr.t("fastMode")
        hint: Tr.t("fastModeHint")
        checked: generalPanel.form.fastMode
        onToggled: checked => generalPanel.form.fastMode = checked
    }

    // For a computer that is only a till: the window fills the screen and opens by itself.
    SwitchRow {
        objectName: "fullScreen"
        width: parent.width
        label: Tr.t("fullScreen")
        hint: Tr.t("fullScreenHint")
        checked: generalPanel.form.fullScreen
        onToggled: checked => generalPanel.form.fullScreen = checked
    }

    SwitchRow {
        objectName: "autostart"
        width: parent.width
        label: Tr.t("autostart")
        hint: Tr.t("autostartHint")
        checked: generalPanel.form.autostart
        onToggled: checked => generalPanel.form.autostart = checked
    }

    KButton {
        objectName: "minimize"
        visible: generalPanel.form.canMinimize
        text: Tr.t("minimize")
        onClicked: generalPanel.form.minimize()
    }
}
