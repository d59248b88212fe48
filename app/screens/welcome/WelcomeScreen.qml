import QtQuick
import QtQuick.Layouts
import Tolvarin

// The first screen of a user who is not signed in; it leads to sign-in.
OnboardingPage {
    id: page

    firstFocus: getStarted

    WelcomeScreenController {
        id: controller
    }

    Item { Layout.fillHeight: true }
    Logo {
        Layout.alignment: Qt.AlignHCenter
    }
    PageText {
        Layout.topMargin: 12
        title: true
        text: AppLocalizations.appTitle
    }
    PageText {
        text: AppLocalizations.welcomeTagline
    }
    Item { Layout.fillHeight: true }
    PrimaryButton {
        id: getStarted
        objectName: "getStartedButton"
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.contentMaxWidth
        Layout.alignment: Qt.AlignHCenter
        text: AppLocalizations.getStarted
        onClicked: controller.openSignIn()
    }
    LinkText {
        objectName: "signInLink"
        Layout.alignment: Qt.AlignHCenter
        lead: AppLocalizations.alreadyHaveAccount
        label: AppLocalizations.signIn
        onClicked: controller.openSignIn()
    }
}
