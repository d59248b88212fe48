import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The subscription the user holds: a placeholder while loading, "No active subscription", or
// the plan, its expiry and a Cancel chip.
Item {
    id: banner

    required property SubscribeScreenController controller
    required property real shimmer

    implicitHeight: banner.controller.loading ? 72 : content.implicitHeight + 32

    ShimmerBox {
        anchors.fill: parent
        visible: banner.controller.loading
        radius: Theme.radiusBanner
        position: banner.shimmer
    }

    Rectangle {
        anchors.fill: parent
        visible: !banner.controller.loading
        radius: Theme.radiusBanner
        color: banner.controller.hasSubscription ? Theme.currentFill : Theme.fieldFill
        border.width: 1
        border.color: banner.controller.hasSubscription ? Theme.currentLine : Theme.faintLine
    }

    RowLayout {
        id: content
        visible: !banner.controller.loading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        AppIcon {
            name: banner.controller.hasSubscription ? "check_circle" : "info"
            color: banner.controller.hasSubscription ? Theme.success : Theme.textMuted
            size: 26
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "subscriptionTitle"
                Layout.fillWidth: true
                text: banner.controller.hasSubscription ? banner.controller.subscriptionTitle : AppLocalizations.subscribeNoSubscription
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.text
                font.pixelSize: Theme.fontBody
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "subscriptionExpiry"
                Layout.fillWidth: true
                visible: banner.controller.hasSubscription
                text: banner.controller.subscriptionExpiry
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.textMuted
                font.pixelSize: Theme.fontSmall
                elide: Text.ElideRight
            }
        }
        AbstractButton {
            objectName: "cancelSubscriptionChip"
            Accessible.name: AppLocalizations.subscribeCancel
            visible: banner.controller.hasSubscription
            horizontalPadding: 14
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: 32
            onClicked: banner.controller.cancelSubscription()
            contentItem: Text {
                text: AppLocalizations.subscribeCancel
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.fontSmall
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.fieldFocus
                border.width: 1
                border.color: Theme.faintLine
            }
        }
    }
}
