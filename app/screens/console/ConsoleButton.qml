import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// A console button: primary (accent fill) or secondary (accent outline), with an optional icon
// that a spinner replaces while busy. Usable exactly when it has an action and is not busy.
AbstractButton {
    id: button

    property string iconName
    property bool primary: true
    property bool busy: false
    property bool actionable: true

    enabled: actionable && !busy
    opacity: enabled ? 1 : 0.5
    padding: 0
    leftPadding: 18
    rightPadding: 18
    topPadding: 12
    bottomPadding: 12
    Accessible.role: Accessible.Button
    Accessible.name: text
    hoverEnabled: true

    background: Rectangle {
        radius: ConsoleTheme.buttonRadius
        color: button.primary ? ConsoleTheme.accent : ConsoleTheme.none
        border.width: button.primary ? 0 : 1
        border.color: Theme.alpha(ConsoleTheme.accent, 0.5)
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, 20)
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Spinner {
                visible: button.busy
                size: 16
                tint: button.primary ? ConsoleTheme.text : ConsoleTheme.accent
            }
            AppIcon {
                visible: !button.busy && button.iconName !== ""
                name: button.iconName !== "" ? button.iconName : "check"
                size: 18
                color: button.primary ? ConsoleTheme.text : ConsoleTheme.accent
            }
            Text {
                text: button.text
                color: button.primary ? ConsoleTheme.text : ConsoleTheme.accent
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.maximumWidth: button.width > 0 ? button.width - 36 : implicitWidth
            }
        }
    }
}
