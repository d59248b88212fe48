import QtQuick
import QtQuick.Controls
import Tolvarin

// The language switch of the onboarding screens: "中" while Chinese is shown, else "EN", then a
// globe. A tap switches every screen to the other language at once.
AbstractButton {
    id: toggle

    objectName: "languageToggle"
    Accessible.name: AppLocalizations.languageToggleName
    property int boxHeight: 36
    property int boxRadius: Theme.radiusPill

    horizontalPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: boxHeight
    onClicked: App.toggleLocale()

    background: Rectangle {
        radius: toggle.boxRadius
        color: Theme.pillFill
        border.color: Theme.accent
        border.width: 1
    }
    contentItem: Row {
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: App.chinese ? "中" : "EN"
            textFormat: Text.PlainText
            // The toggle's name says what it does; the shown language is its look.
            Accessible.ignored: true
            color: Theme.text
            font.pixelSize: Theme.fontBody
            font.bold: true
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "language"
            size: 18
        }
    }
}
