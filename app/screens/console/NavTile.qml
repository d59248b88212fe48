import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// A navigation tile: icon and title; a selected tile is tinted, white and heavier, with a short
// accent bar at its right end. A busy tile shows a spinner for its icon and cannot be tapped.
AbstractButton {
    id: tile

    required property string iconName
    property bool selected: false
    property bool busy: false

    implicitHeight: 46
    hoverEnabled: true
    enabled: !busy
    opacity: enabled || busy ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: 10
        color: tile.selected ? Theme.alpha(ConsoleTheme.accent, 0.18)
                             : tile.hovered ? Theme.alpha(ConsoleTheme.text, 0.05) : ConsoleTheme.none
        Rectangle {
            visible: tile.selected
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 20
            radius: 2
            color: ConsoleTheme.accent
            Accessible.ignored: true
        }
    }
    contentItem: RowLayout {
        spacing: 12
        AppIcon {
            visible: !tile.busy
            Layout.leftMargin: 14
            name: tile.iconName
            size: 20
            color: tile.selected ? ConsoleTheme.text : ConsoleTheme.muted
            Accessible.ignored: true
        }
        Spinner {
            visible: tile.busy
            Layout.leftMargin: 16
            Layout.rightMargin: 2
            size: 16
            tint: ConsoleTheme.muted
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            text: tile.text
            textFormat: Text.PlainText
            color: tile.selected ? ConsoleTheme.text : ConsoleTheme.muted
            font.pixelSize: 14
            font.weight: tile.selected ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
    }
}
