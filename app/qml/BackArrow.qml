import QtQuick
import QtQuick.Controls
import Tolvarin

// The back arrow at the top left of a pushed screen.
AbstractButton {
    objectName: "backButton"
    Accessible.name: AppLocalizations.navigateBack
    implicitWidth: 40
    implicitHeight: 40
    contentItem: Item {
        AppIcon { anchors.centerIn: parent; name: "arrow_back" }
    }
    background: Item {}
}
