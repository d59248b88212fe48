import QtQuick
import QtQuick.Controls

Item {
    /* Text { text: server.name } in a comment */
    Text { text: server.name; textFormat: Text.PlainText }
    Text {
        text: plan.name
        color: "x" // Text {
        textFormat: Text.PlainText
        font { bold: true }
        onTextChanged: { const shown = { text: "Label {" }; console.log(shown) }
    }
    TextEdit {
        text: device.name
        textFormat: TextEdit.PlainText
    }
    Button {
        text: plan.price
        contentItem: Text {
            text: plan.price
            textFormat: Text.PlainText
        }
    }
    Switch {
        checked: true
    }
    Dialog {
        title: server.name
        header: Label {
            text: server.name
            textFormat: Text.PlainText
        }
    }
    TextField {
        text: account.email
    }
}
