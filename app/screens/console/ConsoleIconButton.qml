import QtQuick
import QtQuick.Controls
import Tolvarin

// A round icon-only button; `label` is its accessible name and tooltip.
AbstractButton {
    id: button

    required property string iconName
    property string label
    property color tint: ConsoleTheme.muted
    property int iconSize: 20

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16
    opacity: enabled ? 1 : 0.35
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label

    background: Rectangle {
        radius: width / 2
        color: button.hovered ? Theme.alpha(ConsoleTheme.text, 0.08) : ConsoleTheme.none
    }
    // The style's own tooltip would read its text as markup.
    ToolTip {
        id: tip
        visible: button.hovered && button.label !== ""
        text: button.label
        contentItem: Text {
            text: tip.text
            textFormat: Text.PlainText
            font: tip.font
            wrapMode: Text.Wrap
            color: tip.palette.toolTipText
        }
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.tint
            Accessible.ignored: true
        }
    }
}
