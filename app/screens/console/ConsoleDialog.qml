import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvarin

// A confirmation: a title, a text, a cancel button and a confirming button in the danger colour.
// Closing it any other way (Escape included) counts as a refusal. Open, the keyboard is on the
// cancel button and Tab stays within; closed, the focus is back on the control that opened it.
Dialog {
    id: dialog

    property string message
    property string confirmLabel
    property string cancelLabel
    signal confirmed()
    signal refused()

    property bool answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 24
    onAboutToShow: answered = false
    onClosed: if (!answered) dialog.refused()

    background: Rectangle {
        radius: ConsoleTheme.cardRadius
        color: ConsoleTheme.dialog
        border.width: 1
        border.color: Theme.alpha(ConsoleTheme.line, 0.8)
    }
    Overlay.modal: Rectangle {
        color: Theme.alpha(Theme.navy, 0.7)
    }
    header: Text {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        color: ConsoleTheme.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    contentItem: Text {
        text: dialog.message
        textFormat: Text.PlainText
        color: ConsoleTheme.muted
        font.pixelSize: 14
        lineHeight: 1.4
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    footer: RowLayout {
        spacing: 10
        Item { Layout.fillWidth: true }
        FocusReturn {
            popup: dialog
            firstFocus: cancelButton
        }
        ConsoleButton {
            id: cancelButton
            objectName: dialog.objectName + "Cancel"
            Layout.bottomMargin: 20
            primary: false
            text: dialog.cancelLabel
            onClicked: {
                dialog.answered = true;
                dialog.close();
                dialog.refused();
            }
        }
        ConsoleButton {
            objectName: dialog.objectName + "Confirm"
            Layout.bottomMargin: 20
            Layout.rightMargin: 24
            text: dialog.confirmLabel
            background: Rectangle {
                radius: ConsoleTheme.buttonRadius
                color: ConsoleTheme.danger
            }
            onClicked: {
                dialog.answered = true;
                dialog.close();
                dialog.confirmed();
            }
        }
    }
}
