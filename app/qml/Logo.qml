import QtQuick
import Tolvarin

// The product mark: a rounded square holding the white lightning symbol, with an optional glow.
Item {
    id: logo

    property int size: 90
    property int radius: 24
    property color fill: Theme.logoFill
    property bool glow: false

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        width: logo.size + 24; height: logo.size + 24
        radius: logo.radius + 12
        color: Theme.glow
        opacity: 0.55
        visible: logo.glow
    }
    Rectangle {
        anchors.fill: parent
        radius: logo.radius
        color: logo.fill
    }
    Image {
        anchors.centerIn: parent
        width: logo.size * 0.58; height: width
        sourceSize.width: width * 2
        sourceSize.height: height * 2
        source: "qrc:/Tolvarin/icons/bolt.svg"
    }
}
