import QtQuick
import QtQuick.Controls
import Tolvarin

// A single-line console input with a hint; a hidden one has an eye button that shows or hides it.
TextField {
    id: input

    property bool secret: false
    property bool hidden: true
    signal toggleHidden()

    color: ConsoleTheme.text
    placeholderTextColor: ConsoleTheme.dim
    font.pixelSize: 14
    leftPadding: 14
    rightPadding: secret ? 44 : 14
    topPadding: 12
    bottomPadding: 12
    echoMode: secret && hidden ? TextInput.Password : TextInput.Normal
    Accessible.name: placeholderText
    background: Rectangle {
        radius: 10
        color: Theme.alpha(ConsoleTheme.page, 0.9)
        border.width: 1
        border.color: input.activeFocus ? ConsoleTheme.accent : ConsoleTheme.line
    }
    ConsoleIconButton {
        visible: input.secret
        objectName: input.objectName + "Eye"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: input.hidden ? "visibility" : "visibility_off"
        iconSize: 18
        label: input.hidden ? AppLocalizations.showPassword : AppLocalizations.hidePassword
        onClicked: input.toggleHidden()
    }
}
