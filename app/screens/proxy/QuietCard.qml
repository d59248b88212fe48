import QtQuick
import QtQuick.Layouts
import Tolvarin

// A plain card with a heading; what it holds goes under the heading.
Rectangle {
    id: card

    required property string heading
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 36
    radius: Theme.radiusBanner
    color: Theme.fieldFill

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 18
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: card.heading
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.text
            font.pixelSize: Theme.fontButton
            font.bold: true
        }
    }
}
