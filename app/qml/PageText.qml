import QtQuick
import QtQuick.Layouts
import Tolvarin

// A centred text of the onboarding column: the title when `title` (read as a heading), else a
// muted subtitle.
Text {
    property bool title: false

    Accessible.role: title ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
    // nothing to read before its text arrives
    Accessible.ignored: text.length === 0

    textFormat: Text.PlainText
    Layout.fillWidth: true
    Layout.maximumWidth: Theme.contentMaxWidth
    Layout.alignment: Qt.AlignHCenter
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    color: title ? Theme.text : Theme.textMuted
    font.pixelSize: title ? Theme.fontTitle : Theme.fontSubtitle
    font.bold: title
    lineHeight: title ? 1.0 : 1.25
}
