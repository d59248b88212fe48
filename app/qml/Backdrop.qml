import QtQuick
import Tolvarin

// The onboarding and connect screens' ground: dark navy with three plain rectangles, each
// turned about its own centre and partly outside the window. Where the window's navy is the
// ground, the navy is not painted again: every step of the connect screen's ring redraws the
// window, and this fill of all of it was the costliest part of such a frame under llvmpipe.
Rectangle {
    id: backdrop
    objectName: "backdrop"

    color: App.windowIsGround ? Theme.transparent : Theme.navy
    clip: true
    Accessible.ignored: true

    // 220 × 450, turned −0.3 rad, 80 left of and 100 above the top-left corner.
    Rectangle {
        x: -80; y: -100
        width: 220; height: 450
        rotation: -0.3 * 180 / Math.PI
        color: Theme.backdropViolet
    }
    // 180 × 300, turned 0.1 rad, 50 above the top edge and 70 beyond the right edge.
    Rectangle {
        x: backdrop.width + 70 - width; y: -50
        width: 180; height: 300
        rotation: 0.1 * 180 / Math.PI
        color: Theme.backdropPurple
    }
    // 180 × 300, turned −0.4 rad, 50 beyond the right edge and 100 below the bottom edge.
    Rectangle {
        x: backdrop.width + 50 - width; y: backdrop.height + 100 - height
        width: 180; height: 300
        rotation: -0.4 * 180 / Math.PI
        color: Theme.backdropDeep
    }
}
