import QtQuick

// The dark blue ground of the full-screen cards (setup, login) with its soft glow.
Rectangle {
    color: Theme.topbar

    // The glow is the top of a circle 1.2 times the longer side, centred, lit at its top and fading to
    // the ground by its middle. Inside the window that circle's edge hardly shows, so a band of the
    // circle's height draws the same gradient: the software renderer draws a round shape through an
    // offscreen picture of the whole circle (1536 pixels square on a 1280 x 800 screen), about a
    // seventh of the start to the login screen.
    Rectangle {
        width: parent.width
        height: Math.max(parent.width, parent.height) * 1.2
        y: (parent.height - height) / 2
        // The glow at 60 % over the ground, mixed here: an opaque band is filled once, where a
        // translucent one is blended over the ground pixel by pixel.
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.tint(Theme.topbar, Qt.alpha(Theme.loginGlow, 0.6)) }
            GradientStop { position: 0.5; color: Theme.topbar }
        }
    }
}
