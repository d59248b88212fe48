import QtQuick
import Tolvarin

Item {
    // "A comment" holds no text on screen.
    Text { text: AppLocalizations.choosePlanTitle; textFormat: Text.PlainText }
    Text { text: "澜栖VPN"; textFormat: Text.PlainText }
    Text { text: App.chinese ? "中" : "EN"; textFormat: Text.PlainText }
    Text { text: card.price + " " + card.period; textFormat: Text.PlainText }
    Text { text: state === "ended" ? AppLocalizations.expiryEndedTitle : AppLocalizations.expirySoonTitle; textFormat: Text.PlainText }
    Item { objectName: "menuProfile"; Accessible.name: AppLocalizations.menuOpen }
}
