import QtQuick

// A Material icon from the vendored set, in the given colour.
Image {
    id: icon

    // The file name in app/icons without ".svg".
    required property string name
    property color color: Theme.text
    property int size: Theme.iconSize

    implicitWidth: size
    implicitHeight: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    source: "image://icon/" + name + "/" + String(color).substring(1)
}
