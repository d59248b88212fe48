import QtQuick
import QtQuick.Layouts
import Tolvarin

// A tinted box with an info icon and a text; optionally a close button.
Rectangle {
    id: notice

    property string text
    property color tint: ConsoleTheme.warning
    property bool closable: false
    signal closeRequested()

    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Theme.alpha(tint, 0.12)
    border.width: 1
    border.color: Theme.alpha(tint, 0.35)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        AppIcon {
            Layout.alignment: Qt.AlignTop
            name: "info_outlined"
            size: 20
            color: notice.tint
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            text: notice.text
            textFormat: Text.PlainText
            color: ConsoleTheme.text
            font.pixelSize: 13
            lineHeight: 1.3
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text === ""
        }
        ConsoleIconButton {
            visible: notice.closable
            objectName: "closeNoticeButton"
            Layout.alignment: Qt.AlignTop
            iconName: "close_outlined"
            label: AppLocalizations.closeAction
            onClicked: notice.closeRequested()
        }
    }
}
