pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tolvarin

// The overview: one status card and three quick links.
ColumnLayout {
    id: section

    required property ConsoleShellController shell

    spacing: 18

    OverviewSectionController {
        id: controller
        availableWidth: section.width
        onNavigate: target => section.shell.showSection(target)
    }

    ConsoleCard {
        visible: controller.loading
        Layout.fillWidth: true
        ConsoleLoading {
            Layout.fillWidth: true
            boxHeight: 240
        }
    }

    ConsoleCard {
        objectName: "loadFailedCard"
        visible: !controller.loading && controller.loadFailed
        Layout.fillWidth: true
        ConsoleEmpty {
            Layout.fillWidth: true
            iconName: "cloud_off_outlined"
            title: AppLocalizations.accountLoadFailed
            body: AppLocalizations.accountLoadFailedBody
            actionText: AppLocalizations.retry
            onActionTriggered: controller.retry()
        }
    }

    ConsoleCard {
        objectName: "statusCard"
        visible: !controller.loading && !controller.loadFailed
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: 12
                color: Theme.alpha(controller.active ? ConsoleTheme.success : ConsoleTheme.warning, 0.15)
                AppIcon {
                    anchors.centerIn: parent
                    name: controller.active ? "verified_user_outlined" : "lock"
                    size: 26
                    color: controller.active ? ConsoleTheme.success : ConsoleTheme.warning
                    Accessible.ignored: true
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "planTitle"
                    Layout.fillWidth: true
                    text: controller.planTitle
                    textFormat: Text.PlainText
                    color: ConsoleTheme.text
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ConsolePill {
                    text: controller.statusText
                    tint: controller.active ? ConsoleTheme.success : ConsoleTheme.warning
                    iconName: controller.active ? "check" : "error_outlined"
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            implicitHeight: 1
            color: Theme.alpha(ConsoleTheme.line, 0.8)
        }
        ConsoleField {
            Layout.fillWidth: true
            label: AppLocalizations.consoleExpires
            value: controller.expiresText
        }
        ConsoleField {
            objectName: "daysLeftField"
            visible: controller.showDaysLeft
            Layout.fillWidth: true
            label: AppLocalizations.consoleDaysLeft
            value: controller.daysLeftText
            valueColour: controller.daysLeftWarning ? ConsoleTheme.warning : ConsoleTheme.text
        }
        ConsoleField {
            Layout.fillWidth: true
            label: AppLocalizations.consoleDeviceUsage
            value: controller.usageText
            valueColour: controller.usageOverLimit ? ConsoleTheme.danger : ConsoleTheme.text
        }
        ConsoleNotice {
            visible: controller.reasonText !== ""
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: controller.reasonText
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            ConsoleButton {
                objectName: "choosePlanButton"
                visible: !controller.hasPlan
                text: AppLocalizations.consoleChoosePlan
                iconName: "arrow_forward_outlined"
                onClicked: controller.go(2)
            }
            ConsoleButton {
                objectName: "manageDevicesButton"
                visible: controller.active
                text: AppLocalizations.consoleManageDevices
                iconName: "devices_outlined"
                onClicked: controller.go(1)
            }
            ConsoleButton {
                objectName: "renewButton"
                visible: controller.hasPlan
                primary: false
                text: AppLocalizations.consoleRenew
                iconName: "autorenew_outlined"
                onClicked: controller.go(2)
            }
        }
    }

    GridLayout {
        visible: !controller.loading
        Layout.fillWidth: true
        columns: controller.tilesPerRow
        columnSpacing: 14
        rowSpacing: controller.tilesPerRow === 2 ? 14 : 12

        Repeater {
            model: [
                { section: 1, icon: "devices_outlined", title: AppLocalizations.consoleDevices, subtitle: AppLocalizations.consoleDevicesSubtitle, name: "devices" },
                { section: 3, icon: "receipt_outlined", title: AppLocalizations.consoleOrders, subtitle: AppLocalizations.consoleOrdersSubtitle, name: "orders" },
                { section: 4, icon: "person_outlined", title: AppLocalizations.consoleAccount, subtitle: AppLocalizations.consoleAccountSubtitle, name: "account" }
            ]
            ActionTile {
                required property var modelData
                objectName: "actionTile_" + modelData.name
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: modelData.icon
                text: modelData.title
                subtitle: modelData.subtitle
                onClicked: controller.go(modelData.section)
            }
        }
    }
}
