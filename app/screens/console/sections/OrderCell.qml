import QtQuick
import Tolvarin

// A text cell of the order table: at most two lines; a header cell is small, semi-bold and dim.
Text {
    property bool header: false

    textFormat: Text.PlainText
    color: header ? ConsoleTheme.dim : ConsoleTheme.text
    font.pixelSize: header ? 12 : 13
    font.weight: header ? Font.DemiBold : Font.Normal
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
}
