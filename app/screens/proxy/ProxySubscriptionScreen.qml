pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tolvarin

// The proxy subscription link: what it is, whether it can be used (with the link and its copy
// button), and three steps to import it into another client. The focus is on the copy button
// once there is a link to copy, else on the back arrow.
Item {
    id: page

    ProxySubscriptionScreenController {
        id: controller
    }

    function focusFirst() { (copyButton.visible ? copyButton : backArrow).forceActiveFocus() }
    Component.onCompleted: focusFirst()
    T.StackView.onActivated: focusFirst()

    Backdrop {
        anchors.fill: parent
    }

    RowLayout {
        id: topBar
        // in line with the column below on a wide window
        x: Math.max(Theme.pagePadding, (parent.width - content.width) / 2) - 8
        width: content.width + 8
        anchors.top: parent.top
        anchors.topMargin: Theme.pagePadding
        spacing: 10
        BackArrow {
            id: backArrow
            onClicked: controller.back()
        }
        Text {
            objectName: "proxyTitle"
            Layout.fillWidth: true
            text: AppLocalizations.proxyTitle
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.text
            font.pixelSize: Theme.fontHeading
            font.bold: true
        }
    }

    Spinner {
        objectName: "proxyLoading"
        anchors.centerIn: parent
        visible: controller.loading
        size: 36
    }

    Flickable {
        id: scroller
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !controller.loading
        clip: true
        contentHeight: content.implicitHeight + 2 * Theme.pagePadding
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            x: (scroller.width - width) / 2
            y: Theme.pagePadding / 2
            width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.contentMaxWidth + 120)
            spacing: 0

            QuietCard {
                Layout.fillWidth: true
                heading: AppLocalizations.proxyWhatTitle
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.proxyWhatBody
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall + 1
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
            }

            Item { implicitHeight: 20 }

            ProxyNote {
                objectName: "unreadableNote"
                Layout.fillWidth: true
                visible: controller.status === ProxySubscriptionScreenController.Unreadable
                heading: AppLocalizations.proxyUnavailableTitle
                body: AppLocalizations.proxyUnavailableBody
                tint: Theme.warning
                fill: Theme.warningFill
            }
            ProxyNote {
                objectName: "expiredNote"
                Layout.fillWidth: true
                visible: controller.status === ProxySubscriptionScreenController.Expired
                heading: AppLocalizations.proxyExpiredTitle
                body: AppLocalizations.proxyExpiredBody
                tint: Theme.danger
                fill: Theme.dangerFill
            }
            ProxyNote {
                objectName: "disabledNote"
                Layout.fillWidth: true
                visible: controller.status === ProxySubscriptionScreenController.Disabled
                heading: AppLocalizations.proxyDisabledTitle
                body: AppLocalizations.proxyDisabledBody
                tint: Theme.danger
                fill: Theme.dangerFill
            }

            ColumnLayout {
                objectName: "availableBlock"
                Layout.fillWidth: true
                visible: controller.status === ProxySubscriptionScreenController.Available
                spacing: 16

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: linkColumn.implicitHeight + 32
                    radius: Theme.radiusBanner
                    color: Theme.currentFill
                    border.width: 1
                    border.color: Theme.currentLine

                    ColumnLayout {
                        id: linkColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 16
                        spacing: 12

                        Item {
                            Layout.fillWidth: true
                            implicitHeight: 24
                            AppIcon {
                                id: availableIcon
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                name: "check_circle"
                                color: Theme.success
                                size: 22
                            }
                            Text {
                                anchors.left: availableIcon.right
                                anchors.leftMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: AppLocalizations.proxyActive
                                textFormat: Text.PlainText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                color: Theme.success
                                font.pixelSize: Theme.fontBody + 1
                                font.bold: true
                            }
                            Text {
                                objectName: "proxyExpiry"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: controller.expiryText.length > 0
                                text: controller.expiryText
                                textFormat: Text.PlainText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontSmall
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: link.implicitHeight + 24
                            radius: 10
                            color: Theme.linkBox
                            TextEdit {
                                id: link
                                objectName: "proxyLink"
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.margins: 12
                                text: controller.url
                                textFormat: TextEdit.PlainText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                color: Theme.text
                                selectionColor: Theme.accent
                                font.family: Theme.monospace
                                font.pixelSize: Theme.fontSmall - 1
                            }
                        }
                        Button {
                            id: copyButton
                            objectName: "copyLinkButton"
                            Accessible.name: AppLocalizations.proxyCopyLink
                            Layout.fillWidth: true
                            implicitHeight: Theme.confirmButtonHeight - 4
                            onClicked: controller.copyLink()
                            // A link that arrives once the page is open takes the focus.
                            onVisibleChanged: if (visible) forceActiveFocus()
                            background: Rectangle {
                                radius: Theme.radiusButton - 4
                                color: Theme.accent
                                opacity: copyButton.down ? 0.85 : 1
                            }
                            contentItem: Item {
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "content_copy"
                                        size: 18
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: AppLocalizations.proxyCopyLink
                                        textFormat: Text.PlainText
                                        color: Theme.buttonText
                                        font.pixelSize: Theme.fontBody
                                        font.bold: true
                                    }
                                }
                            }
                        }
                    }
                }

                ProxyNote {
                    Layout.fillWidth: true
                    heading: AppLocalizations.proxySecretTitle
                    body: AppLocalizations.proxySecretBody
                    tint: Theme.warning
                    fill: Theme.warningFill
                }
            }

            Item { implicitHeight: 28 }

            QuietCard {
                Layout.fillWidth: true
                heading: AppLocalizations.proxyHowTitle

                Repeater {
                    model: [
                        AppLocalizations.proxyStepInstall,
                        AppLocalizations.proxyStepImport,
                        AppLocalizations.proxyStepConnect
                    ]
                    RowLayout {
                        id: step
                        required property int index
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: 12
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 26
                            implicitHeight: 26
                            radius: 13
                            color: Theme.accentFill
                            Text {
                                anchors.centerIn: parent
                                text: String(step.index + 1)
                                textFormat: Text.PlainText
                                // The steps are read in their order; the number is how they look.
                                Accessible.ignored: true
                                color: Theme.accentLight
                                font.pixelSize: Theme.fontSmall
                                font.bold: true
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: step.modelData
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontSmall + 1
                            lineHeight: 1.3
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.proxyAutoUpdate
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textFaint
                    font.pixelSize: Theme.fontSmall - 1
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
