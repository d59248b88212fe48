import QtQuick
import QtQuick.Templates as T
import Tolvarin

// A small circular progress indicator in the text colour. The launch screen shows one, so it
// stays off the style's controls (see MyApp.qml). On its own it is read as "loading"; inside a
// busy button it is ignored, the button's name says what it does.
T.BusyIndicator {
    id: spinner

    Accessible.name: AppLocalizations.loading

    property int size: 24
    property color tint: Theme.text

    implicitWidth: size
    implicitHeight: size
    padding: 0
    running: visible

    contentItem: Item {
        implicitWidth: spinner.size
        implicitHeight: spinner.size

        Canvas {
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.lineWidth = Math.max(2, spinner.size / 10);
                ctx.lineCap = "round";
                ctx.strokeStyle = spinner.tint;
                ctx.beginPath();
                const r = (width - ctx.lineWidth) / 2;
                ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5);
                ctx.stroke();
            }
            RotationAnimator on rotation {
                from: 0; to: 360
                duration: 900
                loops: Animation.Infinite
                running: spinner.running
            }
        }
    }
}
