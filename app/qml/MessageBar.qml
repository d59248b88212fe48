import QtQuick
import QtQuick.Controls
import Tolvarin

// The window's message bar, drawn from the root's queue: the toolkit's bar along the bottom
// edge, or the floating bar (16 from the edges, rounded, green for success, amber for a
// warning, red otherwise). A tap anywhere on it dismisses it; so do Tab to it and Enter.
Item {
    id: host

    required property MessageQueue queue

    Rectangle {
        id: bar
        objectName: "messageBar"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message.text

        readonly property int inset: host.queue.floating ? 16 : 0
        x: inset
        width: host.width - 2 * inset
        height: message.implicitHeight + 28
        y: host.queue.showing ? host.height - height - inset : host.height
        visible: host.queue.showing
        radius: host.queue.floating ? Theme.radiusBar : 0
        color: host.queue.consoleBar ? (host.queue.consoleError ? Theme.consoleDanger : Theme.consoleDialog)
                                     : !host.queue.floating ? Theme.barStandard
                                     : host.queue.success ? Theme.barSuccess
                                     : host.queue.warning ? Theme.barWarning : Theme.barError

        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Text {
            id: message
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: host.queue.text
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.fontBody
            wrapMode: Text.Wrap
        }
        AbstractButton {
            objectName: "messageBarDismiss"
            Accessible.name: AppLocalizations.dismissMessage
            anchors.fill: parent
            // A click on the bar must not take the focus from what the user was doing.
            focusPolicy: Qt.TabFocus
            onClicked: host.queue.dismiss()
            // Nothing drawn: it gives the focus ring the bar's corners.
            background: Rectangle { color: Theme.transparent; radius: bar.radius }
        }
    }
}
