import QtQuick
import Tolvarin

// A small accent spinner centred in a box of the given height, read as "Loading…".
Item {
    id: loading

    property int boxHeight: 220

    implicitHeight: boxHeight
    Spinner {
        objectName: "consoleLoading"
        anchors.centerIn: parent
        size: 26
        tint: ConsoleTheme.accent
        Accessible.name: AppLocalizations.consoleLoading
    }
}
