import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// A newer release is out: its version, what this build is, and the button that updates. Shown
// only while there is one.
Rectangle {
    id: card

    readonly property UpdateCardController updates: UpdateCardController {}

    visible: updates.updateAvailable
    implicitHeight: content.implicitHeight + 28
    radius: 14
    // Opaque: the backdrop's shapes would show through and wash out the button's text.
    color: Theme.onNavy(Theme.updateFill)
    border.color: Theme.onNavy(Theme.updateBorder)
    border.width: 1

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                spacing: 8
                AppIcon {
                    Accessible.ignored: true
                    name: "system_update"
                    color: Theme.accentLight
                    size: 20
                }
                Text {
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    // Read only while the card shows (its texts are empty while it is hidden).
                    Accessible.ignored: !visible
                    text: card.updates.updateTitle
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.DemiBold
                }
            }
            Text {
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
                text: card.updates.updateBody
                textFormat: Text.PlainText
                color: Theme.bodyText
                font.pixelSize: Theme.fontSmall
                wrapMode: Text.Wrap
            }
        }
        AbstractButton {
            objectName: "installUpdateButton"
            Accessible.name: AppLocalizations.updateNow
            Layout.alignment: Qt.AlignVCenter
            padding: 8
            implicitWidth: Math.max(implicitContentWidth, 18) + leftPadding + rightPadding
            enabled: !card.updates.installingUpdate
            onClicked: card.updates.installUpdate()
            // While installing, the label makes room for the spinner.
            contentItem: Text {
                text: card.updates.installingUpdate ? "" : AppLocalizations.updateNow
                textFormat: Text.PlainText
                color: Theme.accentLight
                font.pixelSize: Theme.fontSmall
                font.weight: Font.DemiBold
            }
            Spinner {
                anchors.centerIn: parent
                Accessible.ignored: true
                visible: card.updates.installingUpdate
                size: 18
            }
        }
    }
}
