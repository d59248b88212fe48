import QtQuick
import Tolvarin

// A text cell of the order table: at most two lines; a header cell is small, semi-bold and dim.
// Only the header's cells are read on their own: a row is read whole.
Text {
    property bool header: false

    textFormat: Text.PlainText
    color: header ? ConsoleTheme.dim : ConsoleTheme.text
    font.pixelSize: header ? 12 : 13
    font.weight: header ? Font.DemiBold : Font.Normal
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
    Accessible.role: Accessible.ColumnHeader
    Accessible.name: text
    Accessible.ignored: !header
}
