import QtQuick

Image {
    source: "qrc:/qt/qml/Kassa/Ui/images/logo.png"
    sourceSize.width: width
    sourceSize.height: height
    smooth: true
}
