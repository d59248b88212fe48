import QtQuick
import QtQuick.Window

Window {
    width: 400
    height: 720
    visible: true
    color: "#0b1437"
    Text {
        anchors.centerIn: parent
        text: "bare"
        color: "white"
        font.pixelSize: 32
    }
}
