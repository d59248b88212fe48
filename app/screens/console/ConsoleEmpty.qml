import QtQuick
import QtQuick.Layouts
import Tolvarin

// An empty state: a large dim icon, a title and a body text, centred; with an action text, a
// button under them.
ColumnLayout {
    id: empty

    property string iconName
    property string title
    property string body
    property string actionText

    signal actionTriggered()

    spacing: 10
    Item { implicitHeight: 22 }
    AppIcon {
        Layout.alignment: Qt.AlignHCenter
        name: empty.iconName
        size: 44
        color: ConsoleTheme.dim
        Accessible.ignored: true
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: empty.title
        textFormat: Text.PlainText
        color: ConsoleTheme.text
        font.pixelSize: 16
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: empty.body
        textFormat: Text.PlainText
        color: ConsoleTheme.muted
        font.pixelSize: 14
        lineHeight: 1.5
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
    // Made only with a text: a button without one would be a control without a name.
    Loader {
        active: empty.actionText.length > 0
        visible: active
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
        sourceComponent: ConsoleButton {
            objectName: "emptyAction"
            iconName: "refresh"
        }
        onLoaded: {
            item.text = Qt.binding(() => empty.actionText);
            item.clicked.connect(empty.actionTriggered);
        }
    }
    Item { implicitHeight: 22 }
}
