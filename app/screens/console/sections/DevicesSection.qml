pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tolvarin

// The account's devices, each removable after a confirmation.
ColumnLayout {
    id: section

    required property ConsoleShellController shell

    spacing: 14

    DevicesSectionController {
        id: controller
        availableWidth: section.width
        onRefreshRequested: section.shell.refresh()
        onRemovalConfirmationOpenChanged: if (removalConfirmationOpen) removalDialog.open()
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
        title: AppLocalizations.consoleDevices
        trailingText: controller.countText

        ConsoleEmpty {
            objectName: "devicesEmpty"
            visible: controller.rowList.count === 0
            Layout.fillWidth: true
            iconName: controller.unavailable ? "cloud_off_outlined" : "devices_other_outlined"
            title: controller.unavailable ? AppLocalizations.consoleDevicesUnavailable : AppLocalizations.consoleNoDevices
            body: controller.unavailable ? AppLocalizations.consoleDevicesUnavailableBody : AppLocalizations.consoleNoDevicesBody
            actionText: controller.unavailable ? AppLocalizations.retry : ""
            onActionTriggered: controller.retry()
        }

        Repeater {
            model: controller.rowList
            Rectangle {
                id: row
                required property int index
                required property string name
                required property string removeLabel
                required property bool active
                required property string icon
                required property string details
                required property bool removing
                Layout.fillWidth: true
                implicitHeight: rowLayout.implicitHeight + 24
                radius: 12
                color: Theme.alpha(ConsoleTheme.page, 0.6)
                border.width: 1
                border.color: Theme.alpha(ConsoleTheme.line, 0.8)

                RowLayout {
                    id: rowLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 12
                    anchors.rightMargin: 8
                    spacing: 12
                    Rectangle {
                        implicitWidth: 42
                        implicitHeight: 42
                        radius: 10
                        color: Theme.alpha(ConsoleTheme.accent, 0.15)
                        Accessible.ignored: true
                        AppIcon {
                            anchors.centerIn: parent
                            name: row.icon
                            size: 22
                            color: ConsoleTheme.accent
                            Accessible.ignored: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            // Elided when the row is short, so the pill and the remove button keep
                            // their place. Rounded up: the layout's whole units would elide a name
                            // that fits.
                            Text {
                                Layout.fillWidth: true
                                Layout.maximumWidth: Math.ceil(implicitWidth)
                                text: row.name
                                textFormat: Text.PlainText
                                color: ConsoleTheme.text
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            ConsolePill {
                                visible: row.active
                                text: AppLocalizations.consoleDeviceActive
                                tint: ConsoleTheme.success
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.details
                            textFormat: Text.PlainText
                            color: ConsoleTheme.dim
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Spinner {
                        visible: row.removing
                        size: 20
                        tint: ConsoleTheme.accent
                        Accessible.name: AppLocalizations.consoleRemovingDevice
                    }
                    ConsoleIconButton {
                        objectName: "removeDeviceButton_" + row.index
                        visible: !row.removing
                        iconName: "delete_outlined"
                        tint: ConsoleTheme.danger
                        label: row.removeLabel
                        onClicked: controller.askToRemove(row.index)
                    }
                }
            }
        }
    }

    ConsoleDialog {
        id: removalDialog
        objectName: "removalDialog"
        title: AppLocalizations.consoleRemoveDevice
        message: controller.removalConfirmationText
        cancelLabel: AppLocalizations.consoleCancel
        confirmLabel: AppLocalizations.consoleRemove
        onConfirmed: controller.confirmRemoval()
        onRefused: controller.cancelRemoval()
    }
}
