import QtQuick
import QtQuick.Templates as T
import Tolvarin

// The one keyboard focus ring of the window: drawn around whichever item has the focus, when
// the focus came from the keyboard (Tab, Backtab, a shortcut), never after a click. It lives in
// the window's overlay, above sheets and dialogs, so every control gets the same ring without
// drawing its own.
Rectangle {
    id: ring

    // Untyped: focusReason and background belong to controls, not to every item.
    readonly property var target: Window.activeFocusItem
    readonly property bool keyboardFocus: !!target && target.visible && target.enabled
        && [Qt.TabFocusReason, Qt.BacktabFocusReason, Qt.ShortcutFocusReason].indexOf(target.focusReason) >= 0
    // The control's own corner, when its background has one.
    readonly property real targetRadius: target && target.background && target.background.radius !== undefined
        ? target.background.radius : 6

    objectName: "focusIndicator"
    parent: T.Overlay.overlay
    z: 1e6
    visible: keyboardFocus
    color: Theme.transparent
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
    radius: targetRadius + Theme.focusRingGap
    Accessible.ignored: true

    // A dark line inside the light one: the ring stays visible over light glows and fills too.
    Rectangle {
        anchors.fill: parent
        anchors.margins: Theme.focusRingWidth
        radius: Math.max(0, parent.radius - Theme.focusRingWidth)
        color: Theme.transparent
        border.color: Theme.focusRingInner
        border.width: 1
    }

    // Items move without telling (a list scrolls, a sheet slides): the ring follows them every
    // frame the window draws while it is shown, and costs nothing while the window is still.
    function follow() {
        if (!ring.keyboardFocus || !ring.parent)
            return
        const placed = ring.target.mapToItem(ring.parent, 0, 0)
        // Kept within the window: a control at its edge gets the ring drawn just inside.
        const left = Math.max(0, placed.x - Theme.focusRingGap)
        const top = Math.max(0, placed.y - Theme.focusRingGap)
        const right = Math.min(ring.parent.width, placed.x + ring.target.width + Theme.focusRingGap)
        const bottom = Math.min(ring.parent.height, placed.y + ring.target.height + Theme.focusRingGap)
        ring.x = left
        ring.y = top
        ring.width = Math.max(0, right - left)
        ring.height = Math.max(0, bottom - top)
    }
    onTargetChanged: follow()
    onKeyboardFocusChanged: follow()
    Connections {
        target: ring.Window.window
        enabled: ring.keyboardFocus
        function onAfterAnimating() { ring.follow() }
    }
}
