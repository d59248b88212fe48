import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// An empty list's place: a crossed-out Wi-Fi sign, a line of text and a Retry link.
ColumnLayout {
    id: view

    required property string message
    property string retryName: "retryButton"

    signal retry()

    spacing: 10
    AppIcon {
        Layout.alignment: Qt.AlignHCenter
        name: "wifi_off"
        color: Theme.textFaint
        size: 48
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: view.message
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.textMuted
        font.pixelSize: Theme.fontBody
    }
    AbstractButton {
        objectName: view.retryName
        Accessible.name: AppLocalizations.retryAction
        Layout.alignment: Qt.AlignHCenter
        horizontalPadding: 12
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: 40
        onClicked: view.retry()
        contentItem: Row {
            spacing: 6
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "refresh"
                color: Theme.accentLight
                size: 20
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.retryAction
                textFormat: Text.PlainText
                color: Theme.accentLight
                font.pixelSize: Theme.fontBody
                font.bold: true
            }
        }
        background: Item {}
    }
}
