pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// One plan: selection mark, icon and name, description, chips, price and period; "BEST" on the
// recommended plan. A tap selects it; nothing is bought yet.
AbstractButton {
    id: tile

    required property int index
    required property string planId
    required property string name
    required property string emoji
    required property string description
    required property string devicesChip
    required property string daysChip
    required property string price
    required property string period
    required property bool free
    required property bool recommended
    property bool selected: false

    objectName: "planTile" + index
    Accessible.name: name + " " + price + (period.length > 0 ? " " + period : "")
    Accessible.checkable: true
    Accessible.checked: selected
    // The badge and the description, which the name leaves out.
    Accessible.description: recommended && description.length > 0 ? AppLocalizations.planBest + ", " + description
                                                                   : recommended ? AppLocalizations.planBest : description
    padding: 16
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: Theme.radiusTile
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: tile.selected ? Theme.accent : Theme.fieldFill }
            GradientStop { position: 1; color: tile.selected ? Theme.accentDeep : Theme.fieldFill }
        }
        border.width: tile.selected ? 1.5 : 1
        border.color: tile.selected ? Theme.accentLight : tile.recommended ? Theme.accentHalf : Theme.faintLine
        Behavior on border.color { ColorAnimation { duration: 200 } }

        Rectangle {
            // the glow of the selected tile
            z: -1
            anchors.fill: parent
            anchors.margins: -4
            radius: Theme.radiusTile + 4
            color: Theme.glow
            opacity: tile.selected ? 0.6 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
    }

    contentItem: RowLayout {
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                width: 24; height: 24
                radius: 12
                color: tile.selected ? Theme.success : Theme.transparent
                border.width: tile.selected ? 0 : 2
                border.color: Theme.textFaint
                AppIcon {
                    anchors.centerIn: parent
                    visible: tile.selected
                    name: "check"
                    size: 16
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: tile.emoji + "  " + tile.name
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    color: Theme.text
                    font.pixelSize: Theme.fontButton
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    Layout.fillWidth: true
                    visible: tile.description.length > 0
                    text: tile.description
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: [tile.devicesChip, tile.daysChip]
                        Label {
                            required property string modelData
                            text: modelData
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontSmall - 1
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 4
                            bottomPadding: 4
                            background: Rectangle {
                                radius: height / 2
                                color: Theme.fieldFill
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                spacing: 2
                Text {
                    Layout.alignment: Qt.AlignRight
                    text: tile.price
                    textFormat: Text.PlainText
                    color: tile.free ? Theme.success : Theme.text
                    font.pixelSize: 20
                    font.bold: true
                }
                Text {
                    Layout.alignment: Qt.AlignRight
                    visible: !tile.free
                    text: tile.period
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                }
            }
    }

    Rectangle {
        objectName: "bestBadge"
        visible: tile.recommended
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: -8
        anchors.rightMargin: 14
        width: badgeText.implicitWidth + 14
        height: badgeText.implicitHeight + 4
        radius: height / 2
        color: Theme.success
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: AppLocalizations.planBest
            textFormat: Text.PlainText
            Accessible.ignored: true
            color: Theme.navy
            font.pixelSize: 11
            font.bold: true
        }
    }
}
