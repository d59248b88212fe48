import QtQuick
import QtQuick.Controls

// Each element below lets a text be read as markup.
Item {
    Text {
        text: server.name
    }
    Text { text: "Text { textFormat: Text.PlainText }" } // a string and a comment: "textFormat: Text.PlainText"
    Text {
        text: plan.name
        Text {
            textFormat: Text.PlainText
        }
    }
    Text {
        text: order.note
        textFormat: Text.RichText
    }
    Repeater {
        model: plans
        delegate: Label {
            text: modelData
        }
    }
    TextEdit {
        text: device.name
    }
    PageText {
        textFormat: Text.StyledText
    }
    Button {
        text: plan.price
    }
    Dialog {
        title: server.name
    }
    Rectangle {
        ToolTip.visible: true
        ToolTip.text: server.name
    }
    component Entry: ItemDelegate {
        background: Item {}
    }
}
