pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tolvarin

// The plan catalogue: tiles in a grid by the card's width, then the payment notice.
ColumnLayout {
    id: section

    spacing: 14

    PlansSectionController {
        id: controller
        // The width inside the card.
        availableWidth: section.width - 2 * ConsoleTheme.cardPadding
    }

    ConsoleCard {
        visible: controller.loading
        Layout.fillWidth: true
        ConsoleLoading {
            Layout.fillWidth: true
            boxHeight: 220
        }
    }

    ConsoleCard {
        visible: !controller.loading
        Layout.fillWidth: true
        title: AppLocalizations.consolePlans

        ConsoleEmpty {
            objectName: "plansEmpty"
            visible: controller.tileList.count === 0 || controller.loadFailed
            Layout.fillWidth: true
            iconName: controller.loadFailed ? "cloud_off_outlined" : "workspace_premium_outlined"
            title: controller.loadFailed ? AppLocalizations.accountLoadFailed : AppLocalizations.consoleNoPlans
            body: controller.loadFailed ? AppLocalizations.accountLoadFailedBody : AppLocalizations.consoleNoPlansBody
            actionText: AppLocalizations.retry
            onActionTriggered: controller.retry()
        }
        GridLayout {
            visible: controller.tileList.count > 0 && !controller.loadFailed
            Layout.fillWidth: true
            columns: controller.columns
            columnSpacing: ConsoleTheme.gap
            rowSpacing: ConsoleTheme.gap

            Repeater {
                model: controller.tileList
                Rectangle {
                    id: tile
                    required property string planId
                    required property string name
                    required property string price
                    required property bool current
                    required property bool busy
                    required property string devicesLine
                    required property string durationLine
                    required property string buttonLabel
                    required property bool buttonEnabled
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    implicitHeight: tileColumn.implicitHeight + 36
                    radius: 14
                    color: tile.current ? Theme.alpha(ConsoleTheme.accent, 0.14) : Theme.alpha(ConsoleTheme.page, 0.6)
                    border.width: 1
                    border.color: tile.current ? ConsoleTheme.accent : Theme.alpha(ConsoleTheme.line, 0.8)

                    ColumnLayout {
                        id: tileColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 18
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                Layout.fillWidth: true
                                text: tile.name
                                textFormat: Text.PlainText
                                color: ConsoleTheme.text
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            ConsolePill {
                                visible: tile.current
                                text: AppLocalizations.consoleCurrentPlan
                                tint: ConsoleTheme.success
                            }
                        }
                        Text {
                            text: tile.price
                            textFormat: Text.PlainText
                            color: ConsoleTheme.text
                            font.pixelSize: 28
                            font.weight: Font.Bold
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        PlanSpecLine {
                            visible: tile.devicesLine !== ""
                            iconName: "devices_outlined"
                            text: tile.devicesLine
                        }
                        PlanSpecLine {
                            visible: tile.durationLine !== ""
                            iconName: "schedule_outlined"
                            text: tile.durationLine
                        }
                        ConsoleButton {
                            objectName: "planButton_" + tile.planId
                            expand: true
                            Layout.topMargin: 6
                            text: tile.buttonLabel
                            // Every tile's button reads alike: the plan tells them apart.
                            Accessible.description: tile.name
                            actionable: tile.buttonEnabled
                            busy: tile.busy
                            onClicked: controller.checkout(tile.planId)
                        }
                    }
                }
            }
        }
    }

    ConsoleNotice {
        objectName: "paymentNotice"
        visible: controller.paymentsNotConfigured
        Layout.fillWidth: true
        text: AppLocalizations.consolePaymentNotice
    }
}
