import QtQuick
import QtQuick.Window
import Tolvarin

// The main window: the launch screen at once, the application root once start-up is done.
// The host shows it once it has given it a frame that fits the screen.
Window {
    id: window

    width: 460
    height: 860
    minimumWidth: 380
    minimumHeight: 640
    title: "澜栖VPN"
    color: Theme.navy

    LaunchScreen {
        anchors.fill: parent
        visible: !App.rootShown
    }

    Loader {
        anchors.fill: parent
        active: App.rootShown
        sourceComponent: MyApp {}
    }
}
