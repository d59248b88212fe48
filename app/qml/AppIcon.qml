import QtQuick
import Tolvarin

// A Material icon from the vendored set, in the given colour. A decoration: what it stands for
// is the name of the control or text beside it.
Item {
    id: icon

    Accessible.ignored: true

    // The file name in app/icons without ".svg".
    required property string name
    property color color: Theme.text
    property int size: Theme.iconSize

    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        sourceSize.width: icon.size * 2
        sourceSize.height: icon.size * 2
        source: "image://icon/" + icon.name + "/" + String(icon.color).substring(1)
    }
}
