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
    // Full width with the content centred; otherwise as wide as the content.
    property bool expand: false

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Layout.fillWidth: expand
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
        implicitWidth: children[0].implicitWidth
        implicitHeight: Math.max(children[0].implicitHeight, 20)
        Row {
            anchors.centerIn: parent
            spacing: 8
            Spinner {
                visible: button.busy
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                tint: button.primary ? ConsoleTheme.text : ConsoleTheme.accent
                Accessible.ignored: true
            }
            AppIcon {
                visible: !button.busy && button.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName !== "" ? button.iconName : "check"
                size: 18
                color: button.primary ? ConsoleTheme.text : ConsoleTheme.accent
                Accessible.ignored: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: button.expand ? Math.min(implicitWidth, button.availableWidth - (button.busy || button.iconName !== "" ? 26 : 0))
                                     : implicitWidth
                text: button.text
                textFormat: Text.PlainText
                color: button.primary ? ConsoleTheme.text : ConsoleTheme.accent
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }
}
