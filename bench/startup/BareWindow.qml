import QtQuick
import QtQuick.Window

Window {
    id: window

    // "" draws only the text; "turning" turns a ring painted once at the display's frame rate;
    // "stepped" turns it in 20 steps a second. The connect screen's idle cost is compared with these.
    property string ring: ""
    // "chinese" draws a regular and a bold line in Chinese instead of "bare", so the run prices
    // what the CJK fonts alone cost.
    property string text: ""

    // The client's window size (HostWindow.qml), so both draw as many pixels.
    width: 460
    height: 860
    visible: true
    color: "#0b1437"
    Column {
        anchors.centerIn: parent
        Text {
            text: window.text === "chinese" ? "澜栖VPN 未连接" : "bare"
            color: "white"
            font.pixelSize: 32
        }
        Text {
            // Empty, not hidden, when unused: a hidden Text still lays its text out, and with it
            // opens the CJK bold face.
            text: window.text === "chinese" ? "连接成功" : ""
            color: "white"
            font.pixelSize: 32
            font.bold: true
        }
    }
    Canvas {
        id: ringImage
        anchors.centerIn: parent
        width: 240; height: 240
        visible: window.ring !== ""
        onPaint: {
            const ctx = getContext("2d");
            ctx.lineWidth = 1.5;
            ctx.strokeStyle = "#40ffffff";
            for (let i = 0; i < 36; ++i) {
                ctx.beginPath();
                ctx.arc(120, 120, 118, i * Math.PI / 18, i * Math.PI / 18 + 5.5 * Math.PI / 180);
                ctx.stroke();
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360
            duration: 8000
            loops: Animation.Infinite
            running: window.ring === "turning"
        }
        Timer {
            interval: 50
            repeat: true
            running: window.ring === "stepped"
            onTriggered: ringImage.rotation = (ringImage.rotation + 2.25) % 360
        }
    }
}
