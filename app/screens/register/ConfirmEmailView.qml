import QtQuick
import QtQuick.Layouts
import Tolvarin

// The registration's last view when the service wants the address confirmed first.
Rectangle {
    id: view

    required property RegisterScreenController controller

    color: Theme.navy

    function focusFirst() { goToLogin.forceActiveFocus() }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(view.width - 2 * Theme.pagePadding, Theme.contentMaxWidth)
        spacing: 14

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "mark_email_unread"
            color: Theme.success
            size: 72
        }
        PageText {
            Layout.topMargin: 8
            title: true
            font.pixelSize: 24
            text: AppLocalizations.confirmEmailTitle
        }
        PageText {
            text: AppLocalizations.confirmEmailSentTo
        }
        PageText {
            objectName: "confirmationEmail"
            text: view.controller.confirmationEmail
            color: Theme.success
            font.bold: true
        }
        PageText {
            Layout.topMargin: 4
            font.pixelSize: Theme.fontSmall + 1
            text: AppLocalizations.confirmEmailHint
        }
        OutlinedButton {
            objectName: "resendButton"
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: view.controller.resending ? "…" : AppLocalizations.confirmEmailResend
            // the ellipsis shows it is under way; a reader keeps the action's name
            Accessible.name: AppLocalizations.confirmEmailResend
            enabled: !view.controller.resending
            onClicked: view.controller.resendConfirmation()
        }
        PrimaryButton {
            id: goToLogin
            objectName: "goToLoginButton"
            Layout.fillWidth: true
            buttonHeight: Theme.confirmButtonHeight
            text: AppLocalizations.confirmEmailGoLogin
            onClicked: view.controller.goToLogin()
        }
    }
}
