import QtQuick
import QtQuick.Layouts
import Tolvarin

// A centred text of the onboarding column: the title when `title`, else a muted subtitle.
Text {
    property bool title: false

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
