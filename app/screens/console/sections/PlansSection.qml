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
            visible: controller.tiles.length === 0 || controller.loadFailed
            Layout.fillWidth: true
            iconName: controller.loadFailed ? "cloud_off_outlined" : "workspace_premium_outlined"
            title: controller.loadFailed ? AppLocalizations.accountLoadFailed : AppLocalizations.consoleNoPlans
            body: controller.loadFailed ? AppLocalizations.accountLoadFailedBody : AppLocalizations.consoleNoPlansBody
            actionText: AppLocalizations.retry
            onActionTriggered: controller.retry()
        }
        GridLayout {
            visible: controller.tiles.length > 0 && !controller.loadFailed
            Layout.fillWidth: true
            columns: controller.columns
            columnSpacing: ConsoleTheme.gap
            rowSpacing: ConsoleTheme.gap

            Repeater {
                model: controller.tiles
                Rectangle {
                    id: tile
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    implicitHeight: tileColumn.implicitHeight + 36
                    radius: 14
                    color: modelData.current ? Theme.alpha(ConsoleTheme.accent, 0.14) : Theme.alpha(ConsoleTheme.page, 0.6)
                    border.width: 1
                    border.color: modelData.current ? ConsoleTheme.accent : Theme.alpha(ConsoleTheme.line, 0.8)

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
                                text: tile.modelData.name
                                textFormat: Text.PlainText
                                color: ConsoleTheme.text
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            ConsolePill {
                                visible: tile.modelData.current
                                text: AppLocalizations.consoleCurrentPlan
                                tint: ConsoleTheme.success
                            }
                        }
                        Text {
                            text: tile.modelData.price
                            textFormat: Text.PlainText
                            color: ConsoleTheme.text
                            font.pixelSize: 28
                            font.weight: Font.Bold
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        PlanSpecLine {
                            visible: tile.modelData.devicesLine !== ""
                            iconName: "devices_outlined"
                            text: tile.modelData.devicesLine
                        }
                        PlanSpecLine {
                            visible: tile.modelData.durationLine !== ""
                            iconName: "schedule_outlined"
                            text: tile.modelData.durationLine
                        }
                        ConsoleButton {
                            objectName: "planButton_" + tile.modelData.id
                            expand: true
                            Layout.topMargin: 6
                            text: tile.modelData.buttonLabel
                            // Every tile's button reads alike: the plan tells them apart.
                            Accessible.description: tile.modelData.name
                            actionable: tile.modelData.buttonEnabled
                            busy: tile.modelData.busy
                            onClicked: controller._checkout(tile.modelData.id)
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
