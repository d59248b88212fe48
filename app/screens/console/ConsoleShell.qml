pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The account console: a side bar on wide windows; a top bar, a drawer and a bottom bar on
// narrow ones; the section body, created anew whenever the controller's body key changes.
// The keyboard: a section chosen in the side bar puts the focus on its heading (the next Tab goes
// into the section); chosen in the drawer, the drawer closes and the focus is back on the menu
// button, which names the section shown; the bottom bar's tab keeps it.
Rectangle {
    id: page

    // The drawer's sign-out tile asks once the drawer has closed and given the focus back, so
    // the confirmation returns it to the menu button.
    property bool signOutAfterDrawer: false

    color: ConsoleTheme.page

    ConsoleShellController {
        id: controller
        windowWidth: page.width
        onDrawerOpenChanged: drawerOpen ? drawer.open() : drawer.close()
        onSignOutConfirmationOpenChanged: if (signOutConfirmationOpen) signOutDialog.open()
    }

    // Wide: the side bar.
    Rectangle {
        id: sidebar
        visible: controller.wide
        width: ConsoleTheme.sidebarWidth
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: ConsoleTheme.card
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.alpha(ConsoleTheme.line, 0.5)
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 4
            NavTile {
                objectName: "consoleCloseTile"
                Layout.fillWidth: true
                iconName: "arrow_back"
                text: AppLocalizations.appTitle
                Accessible.description: AppLocalizations.navigateBack
                enabled: !controller.signingOut
                onClicked: controller.close()
            }
            RowLayout {
                Layout.topMargin: 12
                Layout.bottomMargin: 16
                Layout.leftMargin: 8
                spacing: 12
                Logo {
                    size: 34
                    radius: 9
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.consoleTitle
                    textFormat: Text.PlainText
                    color: ConsoleTheme.text
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            NavTileList {
                Layout.fillWidth: true
                shell: controller
                namePrefix: "sidebarTile_"
                onSectionChosen: fromKeyboard => sectionHeading.takeFocus(fromKeyboard)
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                implicitHeight: 1
                color: Theme.alpha(ConsoleTheme.line, 0.8)
            }
            Text {
                objectName: "consoleEmail"
                visible: controller.email !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.bottomMargin: 6
                text: controller.email
                textFormat: Text.PlainText
                color: ConsoleTheme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: text === ""
            }
            NavTile {
                objectName: "sidebarSignOut"
                Layout.fillWidth: true
                iconName: "logout_outlined"
                text: controller.signingOut ? AppLocalizations.consoleSigningOut : AppLocalizations.consoleSignOut
                busy: controller.signingOut
                onClicked: controller.askToSignOut()
            }
            Item { Layout.fillHeight: true }
        }
    }

    // Narrow: the top bar.
    Rectangle {
        id: topBar
        visible: !controller.wide
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? ConsoleTheme.topBarHeight : 0
        color: ConsoleTheme.card
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            spacing: 4
            ConsoleIconButton {
                objectName: "consoleBackButton"
                iconName: "arrow_back"
                tint: ConsoleTheme.text
                label: AppLocalizations.navigateBack
                enabled: !controller.signingOut
                onClicked: controller.close()
            }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.consoleTitle
                textFormat: Text.PlainText
                color: ConsoleTheme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // The sign-out tile is in the closed drawer: its progress shows here too.
            Spinner {
                objectName: "topBarSigningOut"
                visible: controller.signingOut
                size: 16
                tint: ConsoleTheme.muted
                Accessible.ignored: true
            }
            Text {
                visible: controller.signingOut
                text: AppLocalizations.consoleSigningOut
                textFormat: Text.PlainText
                color: ConsoleTheme.muted
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ConsoleIconButton {
                id: menuButton
                objectName: "consoleMenuButton"
                iconName: "menu_outlined"
                tint: ConsoleTheme.text
                label: AppLocalizations.menuOpen
                // There is no heading in this layout: the button tells which section is shown.
                Accessible.description: controller.sectionTitle
                onClicked: controller.openDrawer()
            }
        }
    }

    // The section body.
    ScrollView {
        id: scroller
        anchors.top: topBar.bottom
        anchors.bottom: bottomBar.top
        anchors.left: controller.wide ? sidebar.right : parent.left
        anchors.right: parent.right
        contentWidth: availableWidth
        clip: true

        Item {
            readonly property int sidePadding: controller.wide ? 28 : 16
            width: scroller.availableWidth
            implicitHeight: body.implicitHeight + (controller.wide ? 26 : 18) + 36

            ColumnLayout {
                id: body
                y: controller.wide ? 26 : 18
                width: Math.min(ConsoleTheme.bodyMaxWidth, parent.width - 2 * parent.sidePadding)
                x: (parent.width - width) / 2
                spacing: 18

                // Takes the focus when a side-bar tile opens the section, and is the section's
                // first stop for Tab, so the next Tab goes on into the section.
                Text {
                    id: sectionHeading
                    // A Text has no focus reason of its own: the focus ring reads this one.
                    property int focusReason: Qt.OtherFocusReason
                    function takeFocus(fromKeyboard) {
                        focusReason = fromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason;
                        forceActiveFocus(focusReason);
                    }
                    objectName: "sectionHeading"
                    visible: controller.wide
                    activeFocusOnTab: true
                    text: controller.sectionTitle
                    textFormat: Text.PlainText
                    color: ConsoleTheme.text
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    onActiveFocusChanged: if (!activeFocus) focusReason = Qt.OtherFocusReason
                }
                Repeater {
                    model: [controller.bodyKey]
                    Loader {
                        required property string modelData
                        Layout.fillWidth: true
                        // The overview navigates and the devices section refreshes through the shell.
                        Component.onCompleted: {
                            const name = modelData.split("-")[0];
                            const file = { overview: "OverviewSection", devices: "DevicesSection", plans: "PlansSection",
                                           orders: "OrdersSection", account: "AccountSection" }[name];
                            const needsShell = name === "overview" || name === "devices";
                            setSource(Qt.resolvedUrl("sections/" + file + ".qml"), needsShell ? { shell: controller } : {});
                            // The focus was in the body it replaces (a removed device's button):
                            // it goes to the section's start, not nowhere.
                            if (scroller.activeFocus && page.Window.activeFocusItem === scroller)
                                (controller.wide ? sectionHeading : menuButton).forceActiveFocus();
                        }
                    }
                }
            }
        }
    }

    // Narrow: the bottom bar.
    Rectangle {
        id: bottomBar
        visible: !controller.wide
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? ConsoleTheme.bottomBarHeight : 0
        color: ConsoleTheme.card
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.alpha(ConsoleTheme.line, 0.5)
        }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Repeater {
                id: bottomTabs
                model: controller.navList
                AbstractButton {
                    id: item
                    required property int index
                    required property int section
                    required property string name
                    required property string iconName
                    required text
                    readonly property bool selected: controller.section === section
                    readonly property color tint: selected ? ConsoleTheme.accent : ConsoleTheme.dim
                    objectName: "bottomTab_" + name
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    // Left and Right move along the bar, Home and End to its ends.
                    Keys.onPressed: event => {
                        const last = bottomTabs.count - 1;
                        const target = { [Qt.Key_Left]: index - 1, [Qt.Key_Right]: index + 1,
                                         [Qt.Key_Home]: 0, [Qt.Key_End]: last }[event.key];
                        if (target === undefined)
                            return;
                        bottomTabs.itemAt(Math.max(0, Math.min(last, target))).forceActiveFocus(Qt.TabFocusReason);
                        event.accepted = true;
                    }
                    onClicked: controller.showSection(item.section)
                    background: Item {}
                    contentItem: Column {
                        topPadding: 9
                        spacing: 3
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: item.iconName
                            size: 22
                            color: item.tint
                            Accessible.ignored: true
                        }
                        Text {
                            width: item.width - 4
                            x: 2
                            horizontalAlignment: Text.AlignHCenter
                            text: item.text
                            textFormat: Text.PlainText
                            color: item.tint
                            font.pixelSize: 11
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }

    Drawer {
        id: drawer
        objectName: "consoleDrawer"
        width: Math.min(280, page.width * 0.8)
        height: page.height
        edge: Qt.LeftEdge
        interactive: !controller.wide
        // Escape reaches it and Tab stays within it.
        focus: true
        onOpened: controller.openDrawer()
        onClosed: {
            controller.closeDrawer();
            if (page.signOutAfterDrawer) {
                page.signOutAfterDrawer = false;
                signOutLater.start();
            }
        }
        // Asks once drawerFocus, on the same signal, has given the focus back.
        Timer {
            id: signOutLater
            interval: 0
            onTriggered: controller.askToSignOut()
        }
        background: Rectangle { color: ConsoleTheme.card }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 4
            Text {
                Layout.topMargin: 8
                Layout.bottomMargin: 16
                Layout.leftMargin: 8
                text: AppLocalizations.consoleTitle
                textFormat: Text.PlainText
                color: ConsoleTheme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // A tile of another section closes the drawer (the controller's showSection).
            NavTileList {
                id: drawerTiles
                Layout.fillWidth: true
                shell: controller
                namePrefix: "drawerTile_"
            }
            Item { Layout.fillHeight: true }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.alpha(ConsoleTheme.line, 0.8)
            }
            NavTile {
                objectName: "drawerSignOut"
                Layout.fillWidth: true
                iconName: "logout_outlined"
                text: controller.signingOut ? AppLocalizations.consoleSigningOut : AppLocalizations.consoleSignOut
                busy: controller.signingOut
                onClicked: {
                    page.signOutAfterDrawer = true;
                    drawer.close();
                }
            }
        }
    }
    // Opens on the tile of the section shown; closed, the focus is back on the menu button.
    FocusReturn {
        id: drawerFocus
        popup: drawer
        firstFocus: drawerTiles.currentTile
    }

    ConsoleDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        title: AppLocalizations.consoleSignOut
        message: AppLocalizations.consoleSignOutConfirm
        cancelLabel: AppLocalizations.consoleCancel
        confirmLabel: AppLocalizations.consoleSignOut
        onConfirmed: controller.confirmSignOut()
        onRefused: controller.cancelSignOut()
    }
}
