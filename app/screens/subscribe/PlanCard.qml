pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tolvarin

// One plan on the subscribe screen: icon, name and price, the feature lines and the button.
// The current plan is drawn in green; the recommended one, unless it is current, in the accent
// colour with a glow and a badge.
Item {
    id: card

    required property int index
    required property string planId
    required property string name
    required property string emoji
    required property string description
    required property string devicesChip
    required property string daysChip
    required property string bandwidth
    required property string price
    required property string period
    required property bool free
    required property bool recommended
    required property bool current
    // This card's purchase is running.
    property bool subscribing: false

    readonly property bool highlighted: recommended && !current

    signal getStarted()

    objectName: "planCard" + index
    implicitHeight: body.implicitHeight + 40

    Rectangle {
        // the recommended card's glow
        anchors.fill: parent
        anchors.margins: -5
        radius: Theme.radiusCard + 5
        color: Theme.glow
        visible: card.highlighted
        opacity: 0.55
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusCard
        color: card.current ? Theme.currentFill : card.highlighted ? Theme.accentFill : Theme.fieldFill
        border.width: card.highlighted ? 2 : 1
        border.color: card.current ? Theme.currentLine : card.highlighted ? Theme.accentLight : Theme.faintLine
    }

    ColumnLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Text {
                text: card.emoji
                textFormat: Text.PlainText
                Accessible.ignored: true
                // the colour font first: ⚡ is drawn as a plain glyph by the text fonts otherwise
                font.family: Theme.emojiFont
                font.pixelSize: 30
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: card.name
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    color: Theme.text
                    font.pixelSize: Theme.fontButton + 1
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "planPrice"
                    Layout.fillWidth: true
                    text: card.price + (card.period.length > 0 ? " " + card.period : "")
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: card.free ? Theme.success : Theme.accentLight
                    font.pixelSize: Theme.fontBody
                    font.bold: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.faintLine
        }

        Repeater {
            model: (card.description.length > 0 ? [card.description] : [])
                   .concat([card.devicesChip, card.bandwidth, card.daysChip])
            RowLayout {
                id: feature
                required property string modelData
                Layout.fillWidth: true
                spacing: 10
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "check"
                    size: 18
                    color: card.current ? Theme.success : Theme.accentLight
                }
                Text {
                    Layout.fillWidth: true
                    text: feature.modelData
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall + 1
                    wrapMode: Text.Wrap
                }
            }
        }

        PrimaryButton {
            objectName: "getStartedButton" + card.index
            Layout.fillWidth: true
            Layout.topMargin: 4
            buttonHeight: Theme.confirmButtonHeight
            // Every account has the free plan: nothing to buy. A paid current plan is bought again
            // to extend it.
            text: card.free ? AppLocalizations.subscribeFreeIncluded
                            : card.current ? AppLocalizations.subscribeRenew : AppLocalizations.getStarted
            // Every card's button says the same: the plan tells them apart.
            Accessible.description: card.name
            busy: card.subscribing
            enabled: !card.subscribing && !card.free
            onClicked: card.getStarted()
        }
    }

    Rectangle {
        objectName: "recommendedBadge"
        visible: card.highlighted
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: -10
        anchors.rightMargin: 16
        width: badgeText.implicitWidth + 16
        height: badgeText.implicitHeight + 6
        radius: height / 2
        color: Theme.accent
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: AppLocalizations.subscribeRecommended
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.text
            font.pixelSize: 11
            font.bold: true
        }
    }
}
