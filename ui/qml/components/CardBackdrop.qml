import QtQuick

// The dark blue ground of the full-screen cards (setup, login) with its soft glow.
Rectangle {
    color: Theme.topbar

    Rectangle {
        anchors.centerIn: parent
        width: Math.max(parent.width, parent.height) * 1.2
        height: width
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.loginGlow }
            GradientStop { position: 0.5; color: Theme.topbar }
        }
        opacity: 0.6
    }
}
