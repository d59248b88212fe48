import QtQuick
import Tolvarin

// The splash look: the backdrop, the glowing mark, the product title and a small spinner.
// The launch screen shows it still; the splash screen makes the mark pulse.
Backdrop {
    id: splash

    property alias logo: mark

    Column {
        anchors.centerIn: parent
        spacing: 22

        Logo {
            id: mark
            anchors.horizontalCenter: parent.horizontalCenter
            size: 90
            radius: 24
            fill: Theme.accent
            glow: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "澜栖VPN"
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.text
            font.pixelSize: Theme.fontSplashTitle
            font.bold: true
            font.letterSpacing: 1.2
        }
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 26
        }
    }
}
