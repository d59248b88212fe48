import QtQuick
import Tolvarin

// The root's first screen: the splash look with the mark pulsing while the screen is shown.
SplashBackdrop {
    id: page

    SplashScreenController {
        id: controller
    }

    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        NumberAnimation { target: page.logo; property: "scale"; from: 0.92; to: 1.08; duration: 900; easing.type: Easing.InOutQuad }
        NumberAnimation { target: page.logo; property: "scale"; from: 1.08; to: 0.92; duration: 900; easing.type: Easing.InOutQuad }
    }
}
