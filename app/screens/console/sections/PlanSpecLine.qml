import QtQuick
import QtQuick.Layouts
import Tolvarin

// A small icon and a text: one line of what a plan tile offers (devices, days).
RowLayout {
    id: line

    required property string iconName
    property string text

    spacing: 8
    AppIcon {
        name: line.iconName
        size: 16
        color: ConsoleTheme.muted
        Accessible.ignored: true
    }
    Text {
        Layout.fillWidth: true
        text: line.text
        textFormat: Text.PlainText
        color: ConsoleTheme.muted
        font.pixelSize: 13
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
}
