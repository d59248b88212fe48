pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// The server picker: a sheet from the bottom over 60 % of the window. Locked servers can be
// chosen too; the service refuses them when connecting.
Drawer {
    id: sheet

    required property ConnectScreenController controller

    objectName: "serverSheet"
    edge: Qt.BottomEdge
    height: parent ? parent.height * 0.6 : 0
    width: parent ? parent.width : 0
    interactive: sheet.controller.pickerOpen
    onClosed: sheet.controller.closeServerPicker()

    Overlay.modal: Rectangle { color: Theme.scrim }

    // On a wide window a full-width list leaves a country name far from its badge: the sheet
    // keeps a phone-like width, centred, and the drawer around it stays clear.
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

    // A tap beside the sheet closes it, as one above it does. In the content, not the
    // background: the drawer hands presses on its background to its own dragging.
    MouseArea {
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
            text: AppLocalizations.selectServer
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 20
            font.bold: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.controller.serverRows.length === 0
            spacing: 14
            Item { Layout.fillHeight: true }
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "cloud_off"
                color: Theme.textFaint
                size: 48
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.controller.catalogEmptyMessage
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.fontBody
                wrapMode: Text.Wrap
            }
            OutlinedButton {
                objectName: "retryCatalogButton"
                Layout.alignment: Qt.AlignHCenter
                text: sheet.controller.retryingCatalog ? "…" : AppLocalizations.retry
                enabled: !sheet.controller.retryingCatalog
                onClicked: sheet.controller._retryServerCatalog()
            }
            Item { Layout.fillHeight: true }
        }

        ListView {
            objectName: "serverList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.controller.serverRows.length > 0
            clip: true
            spacing: 8
            model: sheet.controller.serverRows
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "serverRow" + index
                Accessible.name: row.modelData.country
                width: ListView.view.width
                height: 56
                onClicked: sheet.controller.selectServer(row.index)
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
