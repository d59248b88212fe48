import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tolvarin

// The frame of the welcome and sign-in screens: the backdrop, the language switch at the top
// right, and a column that spreads over the window's height and scrolls when it is too short.
// The switch comes first in the column but last in the Tab order: the focus starts on
// `firstFocus`, and Tab goes down the column from there and round to the switch.
Item {
    id: page

    default property alias content: column.data
    // What has the focus when the screen opens, and when it is shown again.
    property Item firstFocus: null

    Component.onCompleted: firstFocus?.forceActiveFocus()
    T.StackView.onActivated: firstFocus?.forceActiveFocus()

    Backdrop {
        anchors.fill: parent
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * Theme.pagePadding)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: Theme.pagePadding
            y: Theme.pagePadding
            width: flick.width - 2 * Theme.pagePadding
            height: flick.contentHeight - 2 * Theme.pagePadding
            spacing: 14

            LanguageToggle {
                Layout.alignment: Qt.AlignRight | Qt.AlignTop
            }
        }
    }
}
