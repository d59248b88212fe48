import QtQuick
import QtQuick.Layouts
import Tolvarin

// A label and its value on one row, both aligned at the top.
RowLayout {
    id: field

    property string label
    property string value
    property color valueColour: ConsoleTheme.text

    spacing: 8
    Text {
        Layout.preferredWidth: 120
        Layout.alignment: Qt.AlignTop
        text: field.label
        textFormat: Text.PlainText
        color: ConsoleTheme.dim
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: field.value
        textFormat: Text.PlainText
        color: field.valueColour
        font.pixelSize: 14
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
}
