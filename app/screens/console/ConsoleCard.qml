import QtQuick
import QtQuick.Layouts
import Tolvarin

// A console card: an optional title row (with an optional text at its right end), then the
// content, inside the card decoration.
Rectangle {
    id: card

    property string title
    property string trailingText
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 2 * ConsoleTheme.cardPadding
    color: ConsoleTheme.card
    radius: ConsoleTheme.cardRadius
    border.width: 1
    border.color: Theme.alpha(ConsoleTheme.line, 0.5)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: ConsoleTheme.cardPadding
        spacing: 16

        RowLayout {
            visible: card.title !== ""
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                color: ConsoleTheme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Accessible.ignored: text === ""
            }
            Text {
                visible: card.trailingText !== ""
                text: card.trailingText
                textFormat: Text.PlainText
                color: ConsoleTheme.muted
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: text === ""
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 10
        }
    }
}
