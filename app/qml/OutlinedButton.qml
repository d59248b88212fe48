import QtQuick
import QtQuick.Controls
import Tolvarin

// A full-width button drawn as an outline.
Button {
    id: button

    property int buttonHeight: Theme.confirmButtonHeight

    Accessible.name: text
    implicitHeight: buttonHeight
    font.pixelSize: Theme.fontButton
    font.bold: true

    background: Rectangle {
        radius: Theme.radiusButton
        color: button.down ? Theme.fieldFill : Theme.transparent
        border.color: button.enabled ? Theme.accentLight : Theme.faintLine
        border.width: 1.5
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.enabled ? Theme.text : Theme.textFaint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
