import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The side menu: who is signed in and on which plan, where to go, and sign-out. It opens on its
// first entry; Up and Down move between entries, Enter opens one, Escape closes the menu.
Drawer {
    id: menu

    required property ConnectScreenController controller
    // The account's name and plan line, with Retry when it could not be read.
    required property AccountBannerController account
    // Where the keyboard starts once it is open.
    readonly property Item firstFocus: profileEntry

    objectName: "sideMenu"
    edge: Qt.LeftEdge
    width: Math.min(320, parent ? parent.width * 0.82 : 320)
    height: parent ? parent.height : 0
    // Opened only through the controller (an edge swipe would open it out of step with the
    // controller, and over the pages above this screen); once open it may be swiped shut, and
    // closing any way tells the controller.
    interactive: menu.controller.menuOpen
    // The keys stay in the menu while it is open, and Escape reaches it.
    focus: true
    onClosed: menu.controller.closeMenu()

    Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle { color: Theme.menuFill }

    component Entry: ItemDelegate {
        id: entry
        property string iconName
        property string title
        property string subtitle
        property color tint: Theme.text
        Accessible.name: title
        Accessible.description: subtitle
        Layout.fillWidth: true
        leftPadding: 20
        focusPolicy: Qt.StrongFocus
        // The arrows go round the menu's controls as Tab does, with the ring.
        Keys.onUpPressed: entry.nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason)
        Keys.onDownPressed: entry.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        background: Item {}
        contentItem: RowLayout {
            spacing: 16
            AppIcon {
                Accessible.ignored: true
                name: entry.iconName
                color: entry.tint
                size: 22
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: entry.title
                    textFormat: Text.PlainText
                    color: entry.tint
                    font.pixelSize: Theme.fontBody
                    font.weight: entry.tint === Theme.danger ? Font.DemiBold : Font.Normal
                }
                Text {
                    Layout.fillWidth: true
                    visible: entry.subtitle !== ""
                    text: entry.subtitle
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 48
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accent }
                    GradientStop { position: 1; color: Theme.menuFill }
                }
                ColumnLayout {
                    id: header
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 20
                    spacing: 8
                    Rectangle {
                        implicitWidth: 56; implicitHeight: 56
                        radius: 28
                        color: Theme.faintBar
                        AppIcon {
                            anchors.centerIn: parent
                            Accessible.ignored: true
                            name: "person"
                            size: 32
                        }
                    }
                    Text {
                        objectName: "menuName"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: menu.account.menuName
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 17
                        font.bold: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "planLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: menu.account.planLabel
                        textFormat: Text.PlainText
                        color: menu.account.accountLoadFailed ? Theme.warning : Theme.textMuted
                        font.pixelSize: Theme.fontSmall
                        elide: Text.ElideRight
                    }
                    AbstractButton {
                        objectName: "accountRetry"
                        visible: menu.account.accountLoadFailed
                        Accessible.name: AppLocalizations.retry
                        Accessible.description: menu.account.planLabel
                        focusPolicy: Qt.StrongFocus
                        onClicked: menu.account.retryAccount()
                        contentItem: Text {
                            text: AppLocalizations.retry
                            textFormat: Text.PlainText
                            color: Theme.accentLight
                            font.pixelSize: Theme.fontSmall
                            font.underline: true
                        }
                    }
                }
            }

            Item { implicitHeight: 8 }
            Entry {
                id: profileEntry
                objectName: "menuProfile"
                iconName: "person"
                title: AppLocalizations.menuProfile
                subtitle: AppLocalizations.menuProfileSubtitle
                onClicked: menu.controller.openProfile()
            }
            Entry {
                objectName: "menuSubscribe"
                iconName: "workspace_premium"
                title: AppLocalizations.menuSubscribe
                subtitle: AppLocalizations.menuSubscribeSubtitle
                onClicked: menu.controller.openSubscribe()
            }
            Entry {
                objectName: "menuProxySubscription"
                iconName: "rocket_launch"
                title: AppLocalizations.proxyTitle
                subtitle: AppLocalizations.menuProxySubtitle
                onClicked: menu.controller.openProxySubscription()
            }
            Entry {
                objectName: "menuSettings"
                iconName: "settings"
                title: AppLocalizations.settingsTitle
                onClicked: menu.controller.openSettings()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                implicitHeight: 1
                color: Theme.faintLine
            }
            Entry {
                objectName: "menuAbout"
                iconName: "info"
                title: AppLocalizations.menuAbout
                onClicked: menu.controller.closeMenu()
            }
            Entry {
                objectName: "menuHelp"
                iconName: "help"
                title: AppLocalizations.menuHelp
                onClicked: menu.controller.closeMenu()
            }
            Entry {
                objectName: "menuShare"
                iconName: "share"
                title: AppLocalizations.menuShare
                onClicked: menu.controller.closeMenu()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                implicitHeight: 1
                color: Theme.faintLine
            }
            Entry {
                objectName: "menuLogout"
                iconName: "logout"
                title: AppLocalizations.menuLogout
                tint: Theme.danger
                onClicked: menu.controller.signOut()
            }
        }
    }
}
