pragma Singleton
import QtQuick

// The one set of named design values every screen reads. `dark` and `motion` follow the settings at
// once (bound by Main.qml); with motion off nothing animates.
QtObject {
    property bool dark: false
    // Off in fast mode: every animation and transition then takes no time.
    property bool motion: true

    // Motion, in milliseconds; 0 when motion is off.
    function ms(value) { return motion ? value : 0; }
    readonly property int pressMs: ms(70)
    readonly property int screenFadeMs: ms(220)
    readonly property int cardPopMs: ms(280)
    readonly property int overlayFadeMs: ms(160)
    readonly property int dialogPopMs: ms(200)
    readonly property int dropInMs: ms(140)
    readonly property int keyboardSlideMs: ms(200)
    readonly property int toastRiseMs: ms(200)
    readonly property int lineSlideMs: ms(280)
    readonly property int totalBumpMs: ms(260)
    readonly property int tabFadeMs: ms(160)
    readonly property int shakeMs: ms(350)
    readonly property int spinnerTurnMs: motion ? 2000 : 0
    readonly property real pressedScale: 0.97
    readonly property real keyPressedScale: 0.94

    // The price-tier tint of the sale screen: set by it while a non-default tier is active.
    property color tier: brandFill
    property color tierText: text
    property bool tinted: false

    readonly property color bg: dark ? "#141210" : "#f7f6f4" // window background
    readonly property color surface: dark ? "#1c1a18" : "#ffffff" // buttons, cards, dialogs, search bar, cart, bottom bar
    readonly property color surface2: dark ? "#242120" : "#faf9f7" // keypad keys and display, table heads, step buttons, hover of plain buttons, dialog close button
    readonly property color border: dark ? "#34302d" : "#e2dfdc" // borders of buttons, keys, lists (set apart by their fill and label too)
    readonly property color fieldBorder: dark ? "#847c75" : "#8a847f" // the border that alone shows where a text field is
    readonly property color text: dark ? "#f2efec" : "#1c1917" // main text
    readonly property color muted: dark ? "#a8a29e" : "#57534e" // labels, hints, secondary text
    readonly property color brand: dark ? "#f59a26" : "#c96a05" // focus border, selected list items, PIN dots, keypad display border, today in the calendar
    readonly property color brandSoft: dark ? "#3a2a12" : "#fff6e8" // focus ring, pressed keys, selected and hovered rows
    readonly property color accent: dark ? "#ee8a0c" : "#ee8a0c" // badges, pending-receipt marks, manually changed values, unsent toggle, marked calendar days
    readonly property color pay: dark ? "#1f9d52" : "#16a34a" // pay button
    readonly property color payDark: dark ? "#188343" : "#12813b" // pay button hover
    readonly property color danger: dark ? "#f46a6a" : "#c81e1e" // errors, delete hover, error tags and rows, flagged calendar days
    readonly property color dangerSoft: dark ? "#3a1c1f" : "#fdecec" // error and refund backgrounds, Kaspi bank tag
    readonly property color warnSoft: dark ? "#3a2c12" : "#fff4e0" // pending rows and tags, manual price, offline note
    readonly property color topbar: dark ? "#0a1f36" : "#0e2a47" // top bar and the background of the full-screen cards (setup, login)
    readonly property color topbarText: dark ? "#eef3f8" : "#eef3f8" // text on the top bar
    readonly property color brandText: dark ? "#fbbf6a" : "#b45309" // text of selected items on light backgrounds
    readonly property color payText: dark ? "#4ade80" : "#117535" // positive amounts (change, expected cash), synced tags, Halyk bank tag, terminal online
    readonly property color field: dark ? "#1f1c1a" : "#ffffff" // input fields, list items, segmented buttons
    readonly property color popover: dark ? "#262321" : "#ffffff" // search results, tier menu, calendar
    readonly property color rowLine: dark ? "#2a2724" : "#f0eeec" // cart and refund table rules
    readonly property color rowLast: dark ? "#2d2213" : "#fff8ee" // background of the last added cart line
    readonly property color dashed: dark ? "#77706a" : "#8a847f" // switch track when off, unchecked boxes
    readonly property color dim: dark ? "#7c7671" : "#8a847f" // terminal dot while checking
    readonly property color okSoft: dark ? "#143424" : "#e6f6ec" // synced tag, Halyk bank tag
    readonly property color okBanner: dark ? "#12301f" : "#e8f8ee" // change banner background
    readonly property color okBorder: dark ? "#1f5436" : "#bfe8cd" // change banner border
    readonly property color warnText: dark ? "#f5b75a" : "#9a5b00" // pending tag text, unsent toggle, debt result, offline note
    readonly property color dangerBorder: dark ? "#6b2a2a" : "#f3c0c0" // border of danger buttons
    readonly property color vkbBg: dark ? "#171513" : "#e7e5e4" // on-screen keyboard background
    readonly property color vkbKey: dark ? "#2a2724" : "#ffffff" // on-screen keyboard keys
    readonly property color vkbKeyShadow: dark ? "#0c0b0a" : "#c9c5c1" // key shadow
    readonly property color vkbKz: dark ? "#33291a" : "#fff6e8" // Kazakh letter keys
    readonly property color hintBg: dark ? Qt.rgba(255/255, 255/255, 255/255, 0.1) : Qt.rgba(0/255, 0/255, 0/255, 0.07) // key-hint chips on buttons (F8, F9, F12)
    readonly property color brandFill: dark ? "#ee8a0c" : "#ee8a0c" // primary buttons, OK key, active segment, active keyboard key, selected calendar day, switch on, cashier avatar
    readonly property color brandFillHover: dark ? "#f59a26" : "#f59a26" // primary button hover
    readonly property color payFill: dark ? "#15803d" : "#15803d" // "ok" toasts
    readonly property color dangerFill: dark ? "#c81e1e" : "#dc2626" // "error" toasts
    readonly property color onAccent: dark ? "#1f1300" : "#1f1300" // text on accent
    readonly property color onBrand: dark ? "#1c1400" : "#1f1300" // text on brand fill
    readonly property color toastBg: dark ? "#2e2a27" : "#1c1917" // "info" toasts
    readonly property color topbarLine: dark ? "#1a3a5c" : "#24476b" // borders of top-bar buttons
    readonly property color topbarHover: dark ? "#12304e" : "#173a5c" // top-bar button hover, tier button
    readonly property color netOn: dark ? "#22c55e" : "#22c55e" // online dot, terminal online dot
    readonly property color netOff: dark ? "#ef4444" : "#ef4444" // offline dot
    readonly property color loginGlow: dark ? "#163a60" : "#1b4470" // radial glow of the setup and login background

    readonly property color overlay: "#8c091420"
    readonly property color demoTag: "#facc15"

    readonly property int fsDisplay: 40
    readonly property int fsFigure: 32
    readonly property int fsField: 24
    readonly property int fsTitle: 20
    readonly property int fsBody: 17
    readonly property int fsLabel: 15
    readonly property int fsHint: 13
    readonly property int radius: 10
    readonly property int radiusLg: 16
    // 0 10px 40px: offset and blur of the shadow under cards, dialogs, popovers and toasts.
    readonly property int shadowOffset: 10
    readonly property int shadowBlur: 40
    readonly property color shadowColor: dark ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(14/255, 42/255, 71/255, 0.22)

    // Control sizes, at least a finger wide.
    readonly property int controlHeight: 48
    readonly property int controlHeightLarge: 60
    readonly property int controlPadding: 18
    readonly property int iconButton: 44
    readonly property int fieldHeight: 48
    readonly property int fieldPadding: 14
    // Room kept above a field scrolled into view over the on-screen keyboard: its label and the gap.
    readonly property int fieldLabelRoom: 34
    readonly property int searchFieldHeight: 54
    readonly property int segmentHeight: 44
    readonly property int switchWidth: 52
    readonly property int switchHeight: 30
    readonly property int switchKnob: 24
    readonly property int payButtonWidth: 220
    readonly property int payButtonHeight: 72
    readonly property int dialogFooterButton: 56
    readonly property int keypadKey: 64
    readonly property int keypadGap: 10
    readonly property int keyboardKey: 54
    readonly property int keyboardKeyMaxWidth: 72
    readonly property int keyboardWideKeyMaxWidth: 150
    readonly property int keyboardSpaceMaxWidth: 420
    readonly property int keyboardGap: 6
    readonly property int topBarHeight: 58
    readonly property int toastBottom: 112
    readonly property int toastMaxWidth: 480
    readonly property real disabledOpacity: 0.45

    // The embedded font; its digits all have one width, so amounts line up in columns.
    readonly property string fontFamily: "DejaVu Sans"
}
