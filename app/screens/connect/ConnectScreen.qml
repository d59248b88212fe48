import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The signed-in user's main screen. Everything it shows is the controller's state. The keyboard
// starts on the power button; Tab then goes in reading order, top to bottom.
Item {
    id: page

    // Without a ring: no key was pressed. Once made (a view of its own), and whenever the stack
    // shows it, at start-up or back from a page above.
    Component.onCompleted: power.button.forceActiveFocus()
    StackView.onActivated: power.button.forceActiveFocus()
    // A page opened from the menu goes over this one: the menu button is out of sight then, and
    // the focus is the new page's, not given back here once the menu has slid shut.
    StackView.onDeactivating: menuFocusReturn.opener = null

    ConnectScreenController {
        id: controller
        windowShown: page.Window.visibility !== Window.Hidden && page.Window.visibility !== Window.Minimized
        picker: serverSheet.picker
        account: expiryBanner.account
    }

    readonly property color statusColor: controller.isConnected ? Theme.statusConnected
                                         : controller.isConnecting ? Theme.statusConnecting : Theme.statusIdle

    component StatCard: Rectangle {
        id: stat
        required property string iconName
        required property color tint
        required property string label
        required property string value
        Layout.fillWidth: true
        implicitHeight: 64
        radius: 14
        color: Theme.cardFill
        Accessible.role: Accessible.StaticText
        Accessible.name: stat.label + " " + stat.value
        RowLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            Rectangle {
                implicitWidth: 30; implicitHeight: 30
                radius: 8
                color: Qt.alpha(stat.tint, 0.15)
                AppIcon {
                    anchors.centerIn: parent
                    name: stat.iconName
                    color: stat.tint
                    size: 18
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: stat.label
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.pixelSize: 10
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: stat.value
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 13
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }
    }

    component FeatureTile: ColumnLayout {
        id: tile
        required property string iconName
        required property string label
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: tile.label
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: tile.iconName
            color: Theme.accentLight
            size: 24
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: tile.label
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    Backdrop {
        anchors.fill: parent
    }

    RowLayout {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        AbstractButton {
            objectName: "menuButton"
            Accessible.name: AppLocalizations.menuOpen
            implicitWidth: 44; implicitHeight: 44
            onClicked: controller.openMenu()
            contentItem: AppIcon {
                Accessible.ignored: true
                name: "menu"
                size: 28
            }
        }
        Item { Layout.fillWidth: true }
        Logo {
            size: 36
            radius: 10
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: AppLocalizations.appTitle
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        Item { Layout.fillWidth: true }
        LanguageToggle {
            boxHeight: 44
            boxRadius: 12
        }
    }

    Flickable {
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(page.width - 2 * Theme.pagePadding, Theme.contentMaxWidth)
            spacing: 16

            Text {
                id: statusLine
                objectName: "statusLine"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.topMargin: 8
                // A long state ("Traffic is blocked until the VPN is back") wraps inside the column
                // instead of widening it past a narrow window.
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: controller.statusText
                textFormat: Text.PlainText
                color: page.statusColor
                font.pixelSize: 15
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                onTextChanged: statusFade.restart()
                NumberAnimation {
                    id: statusFade
                    target: statusLine
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 300
                }
            }

            AbstractButton {
                objectName: "serverChip"
                Accessible.name: serverSheet.picker.serverChipName
                Layout.alignment: Qt.AlignHCenter
                horizontalPadding: 16
                verticalPadding: 8
                onClicked: serverSheet.picker.showServerPicker()
                background: Rectangle {
                    radius: 20
                    color: Theme.chipFill
                    border.color: Theme.chipBorder
                    border.width: 1
                }
                contentItem: RowLayout {
                    spacing: 8
                    Text {
                        text: serverSheet.picker.serverFlag
                        // The chip's name gives the server; the flag is its picture.
                        Accessible.ignored: true
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                    }
                    Text {
                        text: serverSheet.picker.serverCountry
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: Theme.fontBody
                    }
                    AppIcon {
                        name: "expand_more"
                        size: 20
                    }
                }
            }

            ExpiryBanner {
                id: expiryBanner
                objectName: "expiryBanner"
                Layout.fillWidth: true
                onSeePlans: controller.openSubscribe()
            }

            UpdateCard {
                objectName: "updateCard"
                Layout.fillWidth: true
            }

            PowerButton {
                id: power
                Layout.alignment: Qt.AlignHCenter
                connected: controller.isConnected
                connecting: controller.isConnecting
                turning: controller.ringTurning
                pulsing: controller.ringsPulsing
                actionName: controller.powerActionName
                stateText: controller.powerStateText
                onTapped: controller.toggleConnection()
            }

            Text {
                objectName: "durationLine"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                // Shown only while connected; the duration card says it at all times.
                Accessible.ignored: !controller.isConnected
                Layout.alignment: Qt.AlignHCenter
                text: controller.durationText
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 15
                font.letterSpacing: 2
                opacity: controller.isConnected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 400 } }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                StatCard {
                    visible: controller.showsTraffic
                    iconName: "arrow_downward"
                    tint: Theme.downloadTint
                    label: AppLocalizations.download
                    value: controller.downloadSpeed + " MB/s"
                }
                StatCard {
                    visible: controller.showsTraffic
                    iconName: "arrow_upward"
                    tint: Theme.uploadTint
                    label: AppLocalizations.upload
                    value: controller.uploadSpeed + " MB/s"
                }
                StatCard {
                    iconName: "timer"
                    tint: Theme.durationTint
                    label: AppLocalizations.duration
                    value: controller.durationText
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                FeatureTile { iconName: "shield"; label: AppLocalizations.noLogPolicy }
                FeatureTile { iconName: "speed"; label: AppLocalizations.ultraFast }
                FeatureTile { iconName: "lock"; label: AppLocalizations.aes256 }
            }
        }
    }

    ServerSheet {
        id: serverSheet
        parent: Overlay.overlay
        hasAccess: expiryBanner.account.hasAccess
    }
    FocusReturn {
        popup: serverSheet
        firstFocus: serverSheet.firstFocus
    }
    SideMenu {
        id: sideMenu
        parent: Overlay.overlay
        controller: controller
        account: expiryBanner.account
    }
    FocusReturn {
        id: menuFocusReturn
        popup: sideMenu
        firstFocus: sideMenu.firstFocus
    }
    Connections {
        target: controller
        function onMenuOpenChanged() {
            if (controller.menuOpen)
                sideMenu.open();
            else
                sideMenu.close();
        }
    }
}
