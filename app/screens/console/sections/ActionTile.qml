import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// A card-styled link: accent icon, title, dim subtitle and a chevron.
AbstractButton {
    id: tile

    required property string iconName
    property string subtitle

    leftPadding: 18
    rightPadding: 12
    topPadding: 18
    bottomPadding: 18
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: subtitle

    background: Rectangle {
        radius: ConsoleTheme.cardRadius
        color: tile.hovered ? Theme.alpha(ConsoleTheme.accent, 0.1) : ConsoleTheme.card
        border.width: 1
        border.color: Theme.alpha(ConsoleTheme.line, 0.5)
    }
    contentItem: RowLayout {
        spacing: 14
        AppIcon {
            name: tile.iconName
            size: 24
            color: ConsoleTheme.accent
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: tile.text
                textFormat: Text.PlainText
                color: ConsoleTheme.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                color: ConsoleTheme.dim
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        AppIcon {
            name: "chevron_right_outlined"
            size: 20
            color: ConsoleTheme.dim
            Accessible.ignored: true
        }
    }
}
