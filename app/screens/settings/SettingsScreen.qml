import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tolvarin

// The desktop's settings: keep running in the tray, start with the session, block traffic
// outside the VPN and, under it while it is on, allow the local network. A switch that cannot
// be offered is not shown. The focus starts on the first switch shown, else on the
// back arrow; Space or Enter turns a switch.
Item {
    id: page

    SettingsScreenController {
        id: controller
    }

    function focusFirst() {
        if (keepInTray.visible)
            keepInTray.focusSwitch()
        else if (startWithSession.visible)
            startWithSession.focusSwitch()
        else if (killSwitch.visible)
            killSwitch.focusSwitch()
        else
            backArrow.forceActiveFocus()
    }
    Component.onCompleted: focusFirst()
    T.StackView.onActivated: focusFirst()

    Backdrop {
        anchors.fill: parent
    }

    RowLayout {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.pagePadding
        spacing: 12
        BackArrow {
            id: backArrow
            onClicked: controller.back()
        }
        Text {
            Layout.fillWidth: true
            text: AppLocalizations.settingsTitle
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.text
            font.pixelSize: Theme.fontTitle * 0.8
            font.bold: true
        }
        LanguageToggle {}
    }

    Column {
        anchors.top: topBar.bottom
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.contentMaxWidth)
        spacing: 14

        SettingRow {
            id: keepInTray
            objectName: "keepInTraySetting"
            visible: controller.trayAvailable
            label: AppLocalizations.settingsKeepInTray
            hint: AppLocalizations.settingsKeepInTrayHint
            checked: controller.keepInTray
            onToggled: on => controller.setKeepInTray(on)
        }
        SettingRow {
            id: startWithSession
            objectName: "startWithSessionSetting"
            visible: controller.autostartAvailable
            label: AppLocalizations.settingsStartWithSession
            hint: AppLocalizations.settingsStartWithSessionHint
            checked: controller.startWithSession
            onToggled: on => controller.setStartWithSession(on)
        }
        SettingRow {
            id: killSwitch
            objectName: "killSwitchSetting"
            visible: controller.killSwitchAvailable
            label: AppLocalizations.settingsKillSwitch
            hint: AppLocalizations.settingsKillSwitchHint
            checked: controller.killSwitch
            onToggled: on => controller.setKillSwitch(on)
        }
        SettingRow {
            id: killSwitchLocalNetwork
            objectName: "killSwitchLocalNetworkSetting"
            visible: controller.killSwitchAvailable && controller.killSwitch
            // Set in under the switch it belongs to.
            x: 24
            width: parent.width - x
            label: AppLocalizations.settingsKillSwitchLocalNetwork
            hint: AppLocalizations.settingsKillSwitchLocalNetworkHint
            checked: controller.killSwitchAllowsLocalNetwork
            onToggled: on => controller.setKillSwitchAllowsLocalNetwork(on)
        }
        PageText {
            objectName: "nothingToSet"
            width: parent.width
            visible: !controller.trayAvailable && !controller.autostartAvailable && !controller.killSwitchAvailable
            text: AppLocalizations.settingsNothingToSet
        }
    }

    component SettingRow: Rectangle {
        id: row

        property string label
        property string hint
        property bool checked
        signal toggled(bool on)

        function focusSwitch() { toggle.forceActiveFocus() }

        width: parent.width
        implicitHeight: Math.max(texts.height, toggle.implicitHeight) + 28
        radius: Theme.radiusTile
        color: Theme.fieldFill

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                width: parent.width
                text: row.label
                textFormat: Text.PlainText
                // Read as the switch's name and description.
                Accessible.ignored: true
                color: Theme.text
                font.pixelSize: Theme.fontBody
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: row.hint
                textFormat: Text.PlainText
                Accessible.ignored: true
                color: Theme.textMuted
                font.pixelSize: Theme.fontSmall
                wrapMode: Text.Wrap
            }
        }
        Switch {
            id: toggle
            objectName: row.objectName + "Switch"
            Accessible.name: row.label
            Accessible.description: row.hint
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            checked: row.checked
            // The stored value decides; the binding is restored after every tap.
            onToggled: {
                row.toggled(checked)
                checked = Qt.binding(() => row.checked)
            }
            indicator: Rectangle {
                implicitWidth: 48
                implicitHeight: 28
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: height / 2
                color: toggle.checked ? Theme.accent : Theme.faintBar
                Rectangle {
                    width: 22
                    height: 22
                    radius: 11
                    y: 3
                    x: toggle.checked ? parent.width - width - 3 : 3
                    color: Theme.text
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
}
