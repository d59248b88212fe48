import QtQuick
import Tolvarin

// A short coloured text, optionally after a small icon, on a tinted rounded pill.
Rectangle {
    id: pill

    property string text
    property color tint: ConsoleTheme.dim
    property string iconName

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Theme.alpha(tint, 0.15)
    border.width: 1
    border.color: Theme.alpha(tint, 0.35)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        AppIcon {
            visible: pill.iconName !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: pill.iconName !== "" ? pill.iconName : "check"
            size: 13
            color: pill.tint
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            color: pill.tint
            font.pixelSize: 12
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text === ""
        }
    }
}
