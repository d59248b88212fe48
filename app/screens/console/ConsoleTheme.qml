pragma Singleton
import QtQuick
import Tolvarin

// The account console's look: its palette by role (the colours themselves live in Theme), sizes
// and the decorations of cards and pills.
QtObject {
    readonly property color accent: Theme.consoleAccent
    readonly property color success: Theme.consoleSuccess
    readonly property color warning: Theme.consoleWarning
    readonly property color danger: Theme.consoleDanger
    readonly property color muted: Theme.consoleMuted
    readonly property color dim: Theme.consoleDim
    readonly property color page: Theme.consolePage
    readonly property color card: Theme.consoleCard
    readonly property color line: Theme.consoleLine
    readonly property color dialog: Theme.consoleDialog
    readonly property color text: Theme.consoleText
    readonly property color none: Theme.transparent

    readonly property int cardRadius: 16
    readonly property int cardPadding: 20
    readonly property int buttonRadius: 10
    readonly property int sidebarWidth: 250
    readonly property int bottomBarHeight: 62
    readonly property int topBarHeight: 56
    readonly property int bodyMaxWidth: 980
    readonly property int gap: 14

    // The colour of a tone named by a controller ("success", "warning", "danger", "muted", "dim").
    function tone(name: string): color {
        switch (name) {
        case "success": return success;
        case "warning": return warning;
        case "danger": return danger;
        case "muted": return muted;
        default: return dim;
        }
    }
}
