import QtQuick
import QtQuick.Controls

Rectangle {
    color: "#f4f5f7"
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label { text: "Kelbora Касса"; font.pixelSize: 28 }
        TextField { width: 280; placeholderText: "PIN"; echoMode: TextInput.Password }
        Button { width: 280; text: "Войти" }
    }
}
