import QtQuick
import QtQuick.Window

// The main window: the launch screen at once, the application root once start-up is done.
Window {
    id: window

    // Set by the host when start-up reaches its last step.
    property url rootSource: ""

    width: 400
    height: 720
    minimumWidth: 360
    minimumHeight: 600
    visible: true
    title: "澜栖VPN"
    color: "#0b1437"

    LaunchScreen {
        anchors.fill: parent
        visible: rootLoader.status !== Loader.Ready
    }

    Loader {
        id: rootLoader
        anchors.fill: parent
        source: window.rootSource
        asynchronous: false
    }
}
