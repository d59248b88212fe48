pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The server picker: a sheet from the bottom over 60 % of the window. Locked servers can be
// chosen too; the service refuses them when connecting. It opens on the selected server's row;
// Up and Down move between rows, Enter or Space picks one, Escape or a press beside it closes it.
Drawer {
    id: sheet

    // Whether the account may use premium servers: the rows' lock badges.
    required property bool hasAccess
    // The picker's state, which the chip on the screen shows too.
    readonly property ServerPickerController picker: ServerPickerController {
        hasAccess: sheet.hasAccess
    }
    // Where the keyboard starts once it is open.
    readonly property Item firstFocus: serverList.count > 0 ? serverList.currentItem : retryCatalogButton as Item

    objectName: "serverSheet"
    edge: Qt.BottomEdge
    height: parent ? parent.height * 0.6 : 0
    width: parent ? parent.width : 0
    interactive: sheet.picker.pickerOpen
    // The keys stay in the sheet while it is open, and Escape reaches it.
    focus: true
    onAboutToShow: serverList.show(sheet.picker.selectedRow)
    onClosed: sheet.picker.closeServerPicker()

    Connections {
        target: sheet.picker
        function onPickerOpenChanged() {
            if (sheet.picker.pickerOpen)
                sheet.open();
            else
                sheet.close();
        }
    }

    Overlay.modal: Rectangle { color: Theme.scrim }

    // On a wide window a full-width list leaves a country name far from its badge: the sheet
    // keeps a phone-like width, centred, and the drawer around it stays clear. The drawer itself
    // stays full width: a narrower one dims only the strip above it, and a press beside it
    // would reach the page below.
    readonly property real sheetWidth: Math.min(width, 640)

    background: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: sheet.sheetWidth
            height: parent.height
            color: Theme.navy
            radius: 28
            // Square bottom corners: the sheet meets the window's edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 28
                color: Theme.navy
            }
        }
    }

    // A tap beside the sheet closes it, as one above it does; Escape is its keyboard twin, so
    // it is no control of its own (`dismissArea`, see tests/qml/accessibility_tree.h). In the
    // content, not the background: the drawer hands presses on its background to its dragging.
    MouseArea {
        readonly property bool dismissArea: true
        anchors.fill: parent
        onClicked: (mouse) => {
            if (Math.abs(mouse.x - width / 2) > sheet.sheetWidth / 2)
                sheet.close()
        }
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.margins: 20
        width: sheet.sheetWidth - 40
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40; implicitHeight: 4
            radius: 2
            color: Theme.faintBar
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: AppLocalizations.selectServer
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 20
            font.bold: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.picker.serverRows.length === 0
            spacing: 14
            Item { Layout.fillHeight: true }
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                Accessible.ignored: true
                name: "cloud_off"
                color: Theme.textFaint
                size: 48
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: sheet.picker.catalogEmptyMessage
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.fontBody
                wrapMode: Text.Wrap
            }
            OutlinedButton {
                id: retryCatalogButton
                objectName: "retryCatalogButton"
                Layout.alignment: Qt.AlignHCenter
                text: sheet.picker.retryingCatalog ? "…" : AppLocalizations.retry
                enabled: !sheet.picker.retryingCatalog
                onClicked: sheet.picker.retryServerCatalog()
            }
            Item { Layout.fillHeight: true }
        }

        ListView {
            id: serverList
            objectName: "serverList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.picker.serverRows.length > 0
            clip: true
            spacing: 8
            model: sheet.picker.serverRows

            // `row` becomes the current row, scrolled into view.
            function show(row: int) {
                if (row < 0 || row >= count)
                    return
                currentIndex = row
                positionViewAtIndex(row, ListView.Contain)
            }
            // The arrows move the focus, with the ring: the keyboard moved it. The row takes the
            // focus before it becomes current, which would focus it for no reason of the keys.
            function focusRow(row: int) {
                if (row < 0 || row >= count)
                    return
                positionViewAtIndex(row, ListView.Contain)
                const target = itemAtIndex(row)
                if (target)
                    target.forceActiveFocus(Qt.TabFocusReason)
            }

            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "serverRow" + index
                Accessible.name: row.modelData.country
                Accessible.description: row.modelData.description
                width: ListView.view.width
                height: 56
                focusPolicy: Qt.StrongFocus
                onClicked: sheet.picker.selectServer(row.index)
                Keys.onUpPressed: serverList.focusRow(row.index - 1)
                Keys.onDownPressed: serverList.focusRow(row.index + 1)
                // Tab too makes the focused row the current one.
                onActiveFocusChanged: {
                    if (activeFocus)
                        serverList.show(row.index)
                }
                background: Rectangle {
                    radius: 14
                    color: row.modelData.selected ? Theme.selectedRowFill : Theme.cardFill
                    border.color: row.modelData.selected ? Theme.accent : Theme.transparent
                    border.width: 1
                }
                contentItem: RowLayout {
                    spacing: 12
                    Text {
                        text: row.modelData.flag
                        textFormat: Text.PlainText
                        font.pixelSize: 26
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.modelData.country
                        textFormat: Text.PlainText
                        color: row.modelData.selected ? Theme.text : Theme.textMuted
                        font.pixelSize: Theme.fontBody
                        font.weight: row.modelData.selected ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        objectName: "premiumBadge"
                        visible: row.modelData.locked
                        spacing: 4
                        AppIcon {
                            name: "lock"
                            color: Theme.statusConnecting
                            size: 14
                        }
                        Text {
                            text: AppLocalizations.premiumNodeLocked
                            textFormat: Text.PlainText
                            color: Theme.statusConnecting
                            font.pixelSize: 12
                        }
                    }
                    AppIcon {
                        visible: row.modelData.selected
                        name: "check"
                        color: Theme.accentLight
                        size: 20
                    }
                }
            }
        }
    }
}
