import QtQuick
import QtQuick.Controls
import Tolvarin

// A filled, borderless text field with an icon at its start and, for passwords, the eye toggle
// at its end (crossed out while the password is hidden).
TextField {
    id: field

    required property string iconName
    // Password fields: bullets while `obscured`; the eye asks to flip it.
    property bool password: false
    property bool obscured: true
    signal toggleObscured()

    Accessible.name: placeholderText
    implicitHeight: Theme.fieldHeight
    leftPadding: 52
    rightPadding: password ? 52 : 16
    color: Theme.text
    placeholderTextColor: Theme.textFaint
    selectionColor: Theme.accent
    selectedTextColor: Theme.text
    font.pixelSize: Theme.fontBody
    verticalAlignment: TextInput.AlignVCenter
    echoMode: password && obscured ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"

    background: Rectangle {
        radius: Theme.radiusField
        color: field.activeFocus ? Theme.fieldFocus : Theme.fieldFill
    }

    AppIcon {
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        color: Theme.textMuted
    }

    AbstractButton {
        objectName: field.objectName + "Eye"
        Accessible.name: field.obscured ? AppLocalizations.showPassword : AppLocalizations.hidePassword
        visible: field.password
        // Only a password field has one for a reader.
        Accessible.ignored: !field.password
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40
        // Tab reaches it; a click leaves the focus in the field being typed in.
        focusPolicy: Qt.TabFocus
        onClicked: field.toggleObscured()
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: field.obscured ? "visibility_off" : "visibility"
                color: Theme.textMuted
            }
        }
        background: Item {}
    }
}
