import QtQuick
import QtQuick.Controls
import Tolvarin

// The back arrow at the top left of a pushed screen. Escape and Alt+Left go back as well,
// wherever the arrow shows; an open dialog or sheet keeps Escape for itself.
AbstractButton {
    id: back

    objectName: "backButton"
    Accessible.name: AppLocalizations.navigateBack
    implicitWidth: 40
    implicitHeight: 40
    contentItem: Item {
        AppIcon { anchors.centerIn: parent; name: "arrow_back" }
    }
    background: Item {}

    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: back.visible && back.enabled
        onActivated: back.clicked()
    }
}
