import QtQuick
import QtQuick.Layouts
import Tolvarin

// Nickname, e-mail and password cards: two columns from 760 units, else stacked; the notice above.
ColumnLayout {
    id: section

    spacing: 14

    AccountSectionController {
        id: controller
        availableWidth: section.width
    }

    ConsoleNotice {
        objectName: "accountNotice"
        visible: controller.notice !== ""
        Layout.fillWidth: true
        tint: ConsoleTheme.accent
        closable: true
        text: controller.notice
        onCloseRequested: controller.closeNotice()
    }

    GridLayout {
        Layout.fillWidth: true
        columns: controller.twoColumns ? 2 : 1
        columnSpacing: 14
        rowSpacing: 14

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 14

            ConsoleCard {
                Layout.fillWidth: true
                title: AppLocalizations.consoleNickname
                ConsoleInput {
                    objectName: "nicknameInput"
                    Layout.fillWidth: true
                    placeholderText: AppLocalizations.consoleNicknameHint
                    maximumLength: 20
                    text: controller.nickname
                    onTextEdited: controller.nickname = text
                    onAccepted: controller.saveNickname()
                }
                Text {
                    text: AppLocalizations.consoleNicknameRule
                    textFormat: Text.PlainText
                    color: ConsoleTheme.dim
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ConsoleButton {
                    objectName: "saveNicknameButton"
                    expand: true
                    text: AppLocalizations.consoleSave
                    busy: controller.savingNickname
                    onClicked: controller.saveNickname()
                }
            }

            ConsoleCard {
                Layout.fillWidth: true
                title: AppLocalizations.consoleChangeEmail
                ConsoleField {
                    Layout.fillWidth: true
                    label: AppLocalizations.consoleCurrentEmail
                    value: controller.currentEmail
                }
                ConsoleInput {
                    objectName: "newEmailInput"
                    Layout.fillWidth: true
                    placeholderText: AppLocalizations.consoleNewEmailHint
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    text: controller.newEmail
                    onTextEdited: controller.newEmail = text
                    onAccepted: controller.saveEmail()
                }
                ConsoleButton {
                    objectName: "saveEmailButton"
                    expand: true
                    text: AppLocalizations.consoleSave
                    busy: controller.savingEmail
                    onClicked: controller.saveEmail()
                }
            }
        }

        ConsoleCard {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: AppLocalizations.consoleChangePassword
            ConsoleInput {
                objectName: "currentPasswordInput"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.consoleCurrentPasswordHint
                secret: true
                hidden: controller.hideCurrent
                text: controller.currentPassword
                onTextEdited: controller.currentPassword = text
                onToggleHidden: controller.toggleHideCurrent()
            }
            ConsoleInput {
                objectName: "newPasswordInput"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.consoleNewPasswordHint
                secret: true
                hidden: controller.hideNew
                text: controller.newPassword
                onTextEdited: controller.newPassword = text
                onToggleHidden: controller.toggleHideNew()
            }
            ConsoleInput {
                objectName: "confirmPasswordInput"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.consoleConfirmPasswordHint
                secret: true
                hidden: controller.hideConfirm
                text: controller.confirmPassword
                onTextEdited: controller.confirmPassword = text
                onToggleHidden: controller.toggleHideConfirm()
                onAccepted: controller.savePassword()
            }
            Text {
                text: AppLocalizations.consolePasswordRule
                textFormat: Text.PlainText
                color: ConsoleTheme.dim
                font.pixelSize: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ConsoleButton {
                objectName: "savePasswordButton"
                expand: true
                text: AppLocalizations.consoleSave
                busy: controller.savingPassword
                onClicked: controller.savePassword()
            }
        }
    }
}
