import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The end of the free time: soon (amber, hourglass) or ended (grey-blue, clock), with the way to
// the plans. Shown only while the account has a warning.
Rectangle {
    id: banner

    // The account it warns about, which the side menu shows too.
    readonly property AccountBannerController account: AccountBannerController {}
    // "soon" or "ended".
    readonly property string urgency: account.expiryUrgency
    readonly property color tint: urgency === "ended" ? Theme.bannerEnded : Theme.bannerSoon

    signal seePlans()

    visible: urgency !== ""
    implicitHeight: content.implicitHeight + 28
    radius: 14
    // Opaque, so the backdrop's shapes do not show through.
    color: Theme.onNavy(Qt.alpha(tint, 0.10))
    border.color: Theme.onNavy(Qt.alpha(tint, 0.40))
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
                    name: banner.urgency === "ended" ? "schedule" : "hourglass_empty"
                    color: banner.tint
                    size: 20
                }
                Text {
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    // Read only while the banner shows (its texts are empty while it is hidden).
                    Accessible.ignored: !visible
                    text: banner.urgency === "ended" ? AppLocalizations.expiryEndedTitle : AppLocalizations.expirySoonTitle
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
            }
            Text {
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
                text: banner.account.expiryBody
                textFormat: Text.PlainText
                color: Theme.bodyText
                font.pixelSize: Theme.fontSmall
                wrapMode: Text.Wrap
            }
        }
        AbstractButton {
            objectName: "seePlansButton"
            Accessible.name: AppLocalizations.expirySeePlans
            Layout.alignment: Qt.AlignVCenter
            padding: 8
            onClicked: banner.seePlans()
            contentItem: Text {
                text: AppLocalizations.expirySeePlans
                textFormat: Text.PlainText
                color: banner.tint
                font.pixelSize: Theme.fontSmall
                font.weight: Font.DemiBold
            }
        }
    }
}
