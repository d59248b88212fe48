import QtQuick
import QtQuick.Layouts
import Tolvarin

// A tinted box with a heading in the note's colour and a body text.
Rectangle {
    id: note

    required property string heading
    required property string body
    required property color tint
    required property color fill

    implicitHeight: column.implicitHeight + 32
    radius: Theme.radiusBanner
    color: note.fill
    border.width: 1
    border.color: note.tint

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 6
        Text {
            objectName: "noteHeading"
            Layout.fillWidth: true
            text: note.heading
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: note.tint
            font.pixelSize: Theme.fontBody + 1
            font.bold: true
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            text: note.body
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.textMuted
            font.pixelSize: Theme.fontSmall + 1
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
    }
}
