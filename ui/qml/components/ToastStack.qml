import QtQuick

// Short notices, at most three, newest at the bottom; each leaves by itself.
Column {
    id: stack

    spacing: 8

    function show(kind, text) {
        if (model.count >= 3)
            model.remove(0);
        model.append({ kind: kind, text: text, life: kind === "error" ? 6000 : 3500 });
    }

    ListModel { id: model }

    Repeater {
        model: model
        delegate: Notice {
            required property int index
            required property string kind
            required property string text
            required property int life
            anchors.horizontalCenter: parent.horizontalCenter
            Timer {
                running: true
                interval: parent.life
                onTriggered: model.remove(parent.index)
            }
        }
    }
}
