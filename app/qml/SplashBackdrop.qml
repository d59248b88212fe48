import QtQuick

// The splash look: dark blue ground, three tilted rectangles, the logo and the title.
// The launch screen shows it still; the splash screen animates the logo.
Rectangle {
    id: backdrop

    property alias logo: logoBox
    default property alias extra: column.data

    color: "#0b1437"
    clip: true

    Rectangle {
        width: backdrop.width * 1.1; height: backdrop.height * 0.42
        x: -backdrop.width * 0.35; y: -backdrop.height * 0.12
        rotation: -24; radius: 48
        color: "#2a1f6e"; opacity: 0.85
    }
    Rectangle {
        width: backdrop.width * 0.95; height: backdrop.height * 0.36
        x: backdrop.width * 0.45; y: backdrop.height * 0.28
        rotation: 32; radius: 48
        color: "#4b2c91"; opacity: 0.55
    }
    Rectangle {
        width: backdrop.width * 1.2; height: backdrop.height * 0.4
        x: -backdrop.width * 0.2; y: backdrop.height * 0.78
        rotation: -14; radius: 48
        color: "#16215a"; opacity: 0.9
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 22

        Item {
            width: 90; height: 90
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                // violet glow behind the square
                anchors.centerIn: logoBox
                width: logoBox.width + 28; height: logoBox.height + 28
                radius: 38
                color: "#7c4dff"; opacity: 0.28
                scale: logoBox.scale
            }
            Rectangle {
                id: logoBox
                anchors.fill: parent
                radius: 24
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "#8e5bff" }
                    GradientStop { position: 1.0; color: "#5b3bd6" }
                }
                Image {
                    anchors.centerIn: parent
                    width: 52; height: 52
                    sourceSize.width: 52
                    sourceSize.height: 52
                    source: "../icons/bolt.svg"
                }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "澜栖VPN"
            color: "white"
            font.pixelSize: 32
            font.bold: true
            font.letterSpacing: 1.2
        }
    }
}
