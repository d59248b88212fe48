import QtQuick
import QtQuick.Layouts
import Tolvarin

// One row of the order table (or its header): five columns sharing the width 4:2:2:2:3, a thin
// line underneath. A screen reader reads a row as one line (`spokenName`), the header by its
// column headers.
Item {
    id: row

    property bool header: false
    property string spokenName
    property string service
    property string amount
    property string method
    property string statusText
    property string statusTone
    property string statusIcon
    property string time

    readonly property real unit: (width - 4 * 12) / 13
    implicitHeight: cells.implicitHeight + (header ? 20 : 24)
    Accessible.role: Accessible.Row
    Accessible.name: spokenName
    Accessible.ignored: header

    RowLayout {
        id: cells
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        OrderCell {
            Layout.preferredWidth: 4 * row.unit
            header: row.header
            text: row.service
        }
        OrderCell {
            Layout.preferredWidth: 2 * row.unit
            header: row.header
            text: row.amount
        }
        OrderCell {
            Layout.preferredWidth: 2 * row.unit
            header: row.header
            text: row.method
        }
        Item {
            Layout.preferredWidth: 2 * row.unit
            implicitHeight: row.header ? statusHeader.implicitHeight : pill.implicitHeight
            OrderCell {
                id: statusHeader
                visible: row.header
                width: parent.width
                header: true
                text: row.statusText
            }
            ConsolePill {
                id: pill
                visible: !row.header
                width: Math.min(implicitWidth, parent.width)
                text: row.statusText
                tint: ConsoleTheme.tone(row.statusTone)
                iconName: row.statusIcon
            }
        }
        OrderCell {
            Layout.preferredWidth: 3 * row.unit
            header: row.header
            text: row.time
        }
    }
    Rectangle {
        Accessible.ignored: true
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.alpha(ConsoleTheme.line, row.header ? 1 : 0.5)
    }
}
