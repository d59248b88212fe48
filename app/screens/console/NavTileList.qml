pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tolvarin

// The section tiles, one under another, for the side bar and the drawer: Up and Down move
// between them, Home and End to the first and the last; Enter or Space opens the section. The
// tile shown is read as checked.
ColumnLayout {
    id: list

    required property ConsoleShellController shell
    // Each tile's objectName is this followed by its section's name.
    required property string namePrefix
    // The tile of the section shown.
    readonly property Item currentTile: tiles.count > shell.section ? tiles.itemAt(shell.section) : null

    // A tile was pressed (its section may have been shown already); `fromKeyboard` when the
    // keyboard had put the focus on it.
    signal sectionChosen(bool fromKeyboard)

    spacing: 4

    function focusTile(index) {
        const tile = tiles.itemAt(Math.max(0, Math.min(tiles.count - 1, index)));
        if (tile)
            tile.forceActiveFocus(Qt.TabFocusReason);
    }

    Repeater {
        id: tiles
        model: list.shell.navList
        NavTile {
            id: tile
            required property int index
            required property int section
            required property string name
            required text
            objectName: list.namePrefix + name
            Layout.fillWidth: true
            selected: list.shell.section === section
            // Read as the one shown among them; the tile is no switch, `checked` is the reader's.
            Accessible.checkable: true
            Accessible.checked: selected
            Keys.onUpPressed: list.focusTile(index - 1)
            Keys.onDownPressed: list.focusTile(index + 1)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                    list.focusTile(event.key === Qt.Key_Home ? 0 : tiles.count - 1);
                    event.accepted = true;
                }
            }
            onClicked: {
                const fromKeyboard = tile.visualFocus;
                list.shell.showSection(tile.section);
                list.sectionChosen(fromKeyboard);
            }
        }
    }
}
