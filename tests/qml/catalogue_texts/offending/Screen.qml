import QtQuick
import Tolvarin

Item {
    Text { text: "Choose Your Plan"; textFormat: Text.PlainText }
    Text {
        title: AppLocalizations.menuProfile
        text: busy ? "" : "立即更新"
        textFormat: Text.PlainText
    }
    Item { Accessible.name: "Menu" }
    TextInput { placeholderText: shown ? AppLocalizations.emailHint : "Email" }
    Entry { subtitle: "Upgrade your plan" }
    Text { text: state === "ended" ? AppLocalizations.retryAction : "Retry"; textFormat: Text.PlainText }
}
