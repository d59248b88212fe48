import QtQuick
import QtQuick.Controls
import Tolvarin

// A line that acts as a link: a lead text, then the action in bold white.
AbstractButton {
    id: link

    property string lead: ""
    property string label: ""
    property bool underline: false
    property color actionColor: Theme.text

    Accessible.name: lead + label
    implicitWidth: implicitContentWidth
    implicitHeight: Math.max(implicitContentHeight, 32)

    contentItem: Row {
            Text {
                visible: link.lead.length > 0
                text: link.lead
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.fontBody
            }
            Text {
                text: link.label
                textFormat: Text.PlainText
                color: link.actionColor
                font.pixelSize: Theme.fontBody
                font.bold: link.lead.length > 0
                font.underline: link.underline
            }
    }
    background: Item {}
}
