import QtQuick
import QtQuick.Layouts
import Tolvarin

// Sign-in with e-mail and password, the reset link, and the way to registration.
OnboardingPage {
    id: page

    firstFocus: emailField

    LoginScreenController {
        id: controller
    }

    Item { Layout.fillHeight: true }
    Logo {
        Layout.alignment: Qt.AlignHCenter
    }
    PageText {
        Layout.topMargin: 12
        title: true
        text: AppLocalizations.loginTitle
    }
    PageText {
        text: AppLocalizations.loginSubtitle
    }
    Item { Layout.fillHeight: true }
    FilledField {
        id: emailField
        objectName: "emailField"
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.contentMaxWidth
        Layout.alignment: Qt.AlignHCenter
        iconName: "mail"
        placeholderText: AppLocalizations.emailHint
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        // Typing sets the controller's address; an address a sign-up hands over sets the field.
        text: controller.email
        onTextChanged: controller.email = text
        onAccepted: passwordField.forceActiveFocus()
    }
    FilledField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.contentMaxWidth
        Layout.alignment: Qt.AlignHCenter
        iconName: "lock"
        password: true
        obscured: controller.obscurePassword
        placeholderText: AppLocalizations.passwordHint
        onToggleObscured: controller.togglePasswordVisibility()
        onTextChanged: controller.password = text
        onAccepted: controller.signIn()
    }
    Item {
        // The reset link at the right edge of the fields.
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.contentMaxWidth
        Layout.alignment: Qt.AlignHCenter
        implicitHeight: forgotLink.implicitHeight
        LinkText {
            id: forgotLink
            objectName: "forgotPasswordLink"
            anchors.right: parent.right
            label: AppLocalizations.forgotPassword
            underline: true
            opacity: controller.sendingReset ? 0.35 : 0.7
            enabled: !controller.sendingReset
            onClicked: controller.handleForgotPassword()
        }
    }
    PrimaryButton {
        objectName: "loginButton"
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.contentMaxWidth
        Layout.alignment: Qt.AlignHCenter
        text: AppLocalizations.login
        busy: controller.signingIn
        onClicked: controller.signIn()
    }
    LinkText {
        objectName: "resendConfirmationLink"
        visible: controller.offerResend
        Layout.alignment: Qt.AlignHCenter
        label: AppLocalizations.confirmEmailResend
        onClicked: controller.resendConfirmation()
    }
    LinkText {
        objectName: "signUpLink"
        Layout.alignment: Qt.AlignHCenter
        lead: AppLocalizations.noAccount
        label: AppLocalizations.signUp
        onClicked: controller.openRegistration()
    }
}
