import QtQuick
import QtQuick.Layouts
import Tolvarin

// The connect screen until its own work lands: the title and sign-out.
Item {
    id: page

    ConnectScreenController {
        id: controller
    }

    Backdrop {
        anchors.fill: parent
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.pagePadding
        spacing: 12

        Logo {
            size: 36
            radius: 10
        }
        Text {
            Layout.fillWidth: true
            text: AppLocalizations.appTitle
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        LanguageToggle {}
    }

    PrimaryButton {
        objectName: "signOutButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.contentMaxWidth)
        text: AppLocalizations.consoleSignOut
        busy: controller.signingOut
        enabled: !controller.signingOut
        onClicked: controller.signOut()
    }
}
