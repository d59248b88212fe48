import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The desktop's settings: keep running in the tray, start with the session. A switch the
// desktop cannot offer is not shown.
Item {
    id: page

    SettingsScreenController {
        id: controller
    }

    Backdrop {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AbstractButton {
                objectName: "backButton"
                Accessible.name: App.chinese ? "返回" : "Back"
                implicitWidth: 40
                implicitHeight: 40
                onClicked: controller.back()
                contentItem: AppIcon {
                    name: "arrow_back"
                    size: Theme.iconSize
                }
            }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.settingsTitle
                color: Theme.text
                font.pixelSize: Theme.fontTitle * 0.8
                font.bold: true
            }
            LanguageToggle {}
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.contentMaxWidth
            Layout.alignment: Qt.AlignHCenter
            spacing: 14

            SettingRow {
                objectName: "keepInTraySetting"
                visible: controller.trayAvailable
                label: AppLocalizations.settingsKeepInTray
                hint: AppLocalizations.settingsKeepInTrayHint
                checked: controller.keepInTray
                onToggled: on => controller.setKeepInTray(on)
            }
            SettingRow {
                objectName: "startWithSessionSetting"
                visible: controller.autostartAvailable
                label: AppLocalizations.settingsStartWithSession
                hint: AppLocalizations.settingsStartWithSessionHint
                checked: controller.startWithSession
                onToggled: on => controller.setStartWithSession(on)
            }
            PageText {
                objectName: "nothingToSet"
                Layout.fillWidth: true
                visible: !controller.trayAvailable && !controller.autostartAvailable
                text: AppLocalizations.settingsNothingToSet
            }
        }

        Item { Layout.fillHeight: true }
    }

    component SettingRow: Rectangle {
        id: row

        property string label
        property string hint
        property bool checked
        signal toggled(bool on)

        Layout.fillWidth: true
        implicitHeight: rowLayout.implicitHeight + 28
        radius: Theme.radiusTile
        color: Theme.fieldFill

        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: row.label
                    color: Theme.text
                    font.pixelSize: Theme.fontBody
                    font.bold: true
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    text: row.hint
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                    wrapMode: Text.WordWrap
                }
            }
            Switch {
                objectName: "switch"
                Accessible.name: row.label
                checked: row.checked
                // The stored value decides; the binding is restored after every tap.
                onToggled: {
                    row.toggled(checked)
                    checked = Qt.binding(() => row.checked)
                }
            }
        }
    }
}
