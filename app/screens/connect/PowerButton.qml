pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tolvarin

// The power button in its 240 × 240 square: the turning dashed ring, the pulse rings while a
// tunnel is up or being set up, and the button with its fill, glow and symbol. Every ring and
// fill is painted once per colour; the animations only move and fade what is already painted.
Item {
    id: power

    property bool connected: false
    property bool connecting: false
    // Whether anybody can see the window: nothing moves while nobody can.
    property bool turning: true
    property bool pulsing: false
    // What a screen reader says: what a press does, and the state.
    property string actionName
    property string stateText
    // The button itself, for the screen's initial focus.
    readonly property Item button: button
    readonly property color statusColor: connected ? Theme.statusConnected
                                                   : connecting ? Theme.statusConnecting : Theme.statusIdle
    readonly property color ringColor: connected ? Theme.ringConnected
                                                 : connecting ? Theme.ringConnecting : Theme.ringIdle

    // Which of the painted discs shows: idle, connecting, connected (as the status colour).
    readonly property int stateIndex: connected ? 2 : connecting ? 1 : 0

    signal tapped()

    implicitWidth: 240
    implicitHeight: 240

    // 36 dashes of 5.5°, one every 10°. A turn of 8 s stepped ten times a second: faint dashes
    // turning this slowly look smooth, and the renderer rests between steps.
    Canvas {
        id: dashedRing
        objectName: "dashedRing"
        anchors.fill: parent
        Accessible.ignored: true
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.lineWidth = 1.5;
            ctx.strokeStyle = power.ringColor;
            const r = width / 2 - 2;
            for (let i = 0; i < 36; ++i) {
                const start = i * 10 * Math.PI / 180;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, r, start, start + 5.5 * Math.PI / 180);
                ctx.stroke();
            }
        }
        Connections {
            target: power
            function onRingColorChanged() { dashedRing.requestPaint(); }
        }
        Timer {
            objectName: "ringStepper"
            interval: 100
            repeat: true
            running: power.turning
            onTriggered: dashedRing.rotation = (dashedRing.rotation + 4.5) % 360
        }
    }

    Item {
        id: pulseRings
        anchors.fill: parent
        Accessible.ignored: true
        visible: power.connected || power.connecting
        property real phase

        NumberAnimation on phase {
            from: 0; to: 1
            duration: 2000
            easing.type: Easing.InOutQuad
            loops: Animation.Infinite
            running: power.pulsing
        }
        Repeater {
            // Size, border, opacity, smallest and largest scale, start of its share of the cycle.
            model: [[148, 6, 0.25, 0.85, 1.15, 0.0], [172, 10, 0.15, 0.75, 1.25, 0.1],
                    [196, 14, 0.08, 0.65, 1.35, 0.2]]
            Rectangle {
                required property var modelData
                readonly property real share: Math.max(0, (pulseRings.phase - modelData[5]) / (1 - modelData[5]))
                anchors.centerIn: parent
                width: modelData[0]; height: width
                radius: width / 2
                color: Theme.transparent
                border.width: modelData[1]
                border.color: power.statusColor
                opacity: modelData[2]
                scale: modelData[3] + (modelData[4] - modelData[3]) * share
            }
        }
    }

    // One painted disc per state, cross-faded over 500 ms.
    Repeater {
        model: [[Theme.fillIdle, Theme.fillIdleEdge, Theme.glowIdle],
                [Theme.fillConnecting, Theme.fillConnectingEdge, Theme.glowConnecting],
                [Theme.fillConnected, Theme.fillConnectedEdge, Theme.glowConnected]]
        Canvas {
            required property var modelData
            required property int index
            anchors.centerIn: parent
            width: 184; height: 184
            Accessible.ignored: true
            opacity: index === power.stateIndex ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 500 } }
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const c = width / 2;
                // The glow: blur 30 and spread 4 around the 60-unit disc.
                const glow = ctx.createRadialGradient(c, c, 56, c, c, 94);
                glow.addColorStop(0, modelData[2]);
                glow.addColorStop(1, Theme.transparent);
                ctx.fillStyle = glow;
                ctx.beginPath();
                ctx.arc(c, c, 92, 0, 2 * Math.PI);
                ctx.fill();
                const fill = ctx.createRadialGradient(c, c, 0, c, c, 60);
                fill.addColorStop(0, modelData[0]);
                fill.addColorStop(1, modelData[1]);
                ctx.fillStyle = fill;
                ctx.beginPath();
                ctx.arc(c, c, 60, 0, 2 * Math.PI);
                ctx.fill();
            }
        }
    }

    AbstractButton {
        id: button
        objectName: "powerButton"
        anchors.centerIn: parent
        width: 120; height: 120
        Accessible.name: power.actionName
        Accessible.description: power.stateText
        onClicked: power.tapped()
        // A round button: the focus ring follows its edge.
        background: Item {
            readonly property real radius: width / 2
        }
    }

    AppIcon {
        anchors.centerIn: parent
        Accessible.ignored: true
        name: "power_settings_new"
        size: 52
        visible: !power.connecting
    }
    AppIcon {
        objectName: "powerSpinner"
        anchors.centerIn: parent
        Accessible.ignored: true
        name: "refresh"
        size: 44
        visible: power.connecting
        RotationAnimator on rotation {
            from: 0; to: 360
            duration: 900
            loops: Animation.Infinite
            running: power.connecting && power.turning
        }
    }
}
