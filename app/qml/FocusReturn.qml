import QtQuick
import QtQuick.Templates as T

// Keeps the keyboard with a modal popup (a sheet, a menu, a dialog): while it is open the focus
// is on `firstFocus` inside it (Tab stays within the popup), and when it closes the focus goes
// back to the control that had it before. Opened from the keyboard, the ring shows on both.
// Declared beside the popup, in the item that holds the control opening it.
Item {
    id: focusReturn

    required property T.Popup popup
    // What takes the focus once the popup is open; the popup itself when null.
    property Item firstFocus: null

    property Item opener: null
    property int openerReason: Qt.OtherFocusReason
    readonly property bool fromKeyboard: openerReason === Qt.TabFocusReason || openerReason === Qt.BacktabFocusReason
        || openerReason === Qt.ShortcutFocusReason

    visible: false

    // Untyped: a control has a focus reason, not every item.
    function focusReasonOf(item: var): var { return item ? item.focusReason : undefined }

    Connections {
        target: focusReturn.popup
        function onAboutToShow() {
            const focused = focusReturn.Window.activeFocusItem
            focusReturn.opener = focused
            const reason = focusReturn.focusReasonOf(focused)
            focusReturn.openerReason = reason !== undefined ? reason : Qt.OtherFocusReason
        }
        function onOpened() {
            const reason = focusReturn.fromKeyboard ? Qt.TabFocusReason : Qt.PopupFocusReason
            if (focusReturn.firstFocus)
                focusReturn.firstFocus.forceActiveFocus(reason)
            else
                focusReturn.popup.contentItem.forceActiveFocus(reason)
        }
        function onClosed() {
            const opener = focusReturn.opener
            focusReturn.opener = null
            if (opener && opener.visible && opener.enabled)
                opener.forceActiveFocus(focusReturn.fromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
        }
    }
}
