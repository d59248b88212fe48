import QtQuick
import QtQuick.Controls
import Tolvarin

// The full-width filled button of the onboarding screens; a spinner takes the label's place
// while `busy`.
Button {
    id: button

    property bool busy: false
    property int buttonHeight: Theme.buttonHeight

    Accessible.name: text
    implicitHeight: buttonHeight
    font.pixelSize: Theme.fontButton
    font.bold: true

    background: Rectangle {
        radius: Theme.radiusButton
        color: button.enabled ? Theme.accent : Theme.buttonDisabled
        opacity: button.down ? 0.85 : 1
    }
    contentItem: Item {
        Text {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            textFormat: Text.PlainText
            font: button.font
            color: Theme.buttonText
        }
        Spinner {
            Accessible.ignored: true
            anchors.centerIn: parent
            visible: button.busy
            size: 22
        }
    }
}
