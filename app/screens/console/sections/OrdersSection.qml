pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tolvarin

// The order history: a table on wide content, cards on narrow content, and the pager.
ColumnLayout {
    id: section

    spacing: 14

    OrdersSectionController {
        id: controller
        availableWidth: section.width - 2 * ConsoleTheme.cardPadding
    }

    ConsoleCard {
        Layout.fillWidth: true
        title: AppLocalizations.consoleOrders
        trailingText: controller.countText

        ConsoleLoading {
            visible: controller.loading
            Layout.fillWidth: true
            boxHeight: 220
        }
        ConsoleEmpty {
            objectName: "ordersEmpty"
            visible: !controller.loading && controller.rowList.count === 0
            Layout.fillWidth: true
            iconName: controller.unavailable ? "cloud_off_outlined" : "receipt_outlined"
            title: controller.unavailable ? AppLocalizations.consoleOrdersUnavailable : AppLocalizations.consoleNoOrders
            body: controller.unavailable ? AppLocalizations.consoleOrdersUnavailableBody : AppLocalizations.consoleNoOrdersBody
            actionText: controller.unavailable ? AppLocalizations.retry : ""
            onActionTriggered: controller.retry()
        }

        // Table: the header row, then a row per order.
        ColumnLayout {
            objectName: "ordersTable"
            visible: !controller.loading && controller.rowList.count > 0 && controller.table
            Layout.fillWidth: true
            spacing: 0
            OrderTableRow {
                Layout.fillWidth: true
                header: true
                service: AppLocalizations.consoleOrderService
                amount: AppLocalizations.consoleOrderAmount
                method: AppLocalizations.consoleOrderMethod
                statusText: AppLocalizations.consoleOrderStatus
                time: AppLocalizations.consoleOrderTime
            }
            Repeater {
                model: controller.table ? controller.rowList : []
                OrderTableRow {
                    required spokenName
                    required service
                    required amount
                    required method
                    required statusText
                    required statusTone
                    required statusIcon
                    required time
                    Layout.fillWidth: true
                }
            }
        }

        // Cards.
        Repeater {
            model: !controller.loading && !controller.table ? controller.rowList : []
            Rectangle {
                id: card
                required property string spokenName
                required property string service
                required property string amount
                required property string method
                required property string statusText
                required property string statusTone
                required property string statusIcon
                required property string time
                Layout.fillWidth: true
                // Read as one line of its figures, like a row of the table.
                Accessible.role: Accessible.ListItem
                Accessible.name: spokenName
                implicitHeight: cardColumn.implicitHeight + 28
                radius: 12
                color: Theme.alpha(ConsoleTheme.page, 0.6)
                border.width: 1
                border.color: Theme.alpha(ConsoleTheme.line, 0.8)
                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: card.service
                            textFormat: Text.PlainText
                            color: ConsoleTheme.text
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        ConsolePill {
                            Layout.alignment: Qt.AlignTop
                            text: card.statusText
                            tint: ConsoleTheme.tone(card.statusTone)
                            iconName: card.statusIcon
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            text: card.amount
                            textFormat: Text.PlainText
                            color: ConsoleTheme.text
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: card.method
                            textFormat: Text.PlainText
                            color: ConsoleTheme.muted
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        Text {
                            text: card.time
                            textFormat: Text.PlainText
                            color: ConsoleTheme.dim
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "ordersPager"
            visible: !controller.loading && controller.pageCount > 1
            Layout.topMargin: 6
            Layout.alignment: Qt.AlignRight
            spacing: 6
            ConsoleIconButton {
                objectName: "previousPageButton"
                iconName: "chevron_left_outlined"
                label: AppLocalizations.consolePreviousPage
                enabled: controller.canGoBack
                onClicked: controller.previousPage()
            }
            Text {
                text: controller.pageText
                textFormat: Text.PlainText
                color: ConsoleTheme.muted
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ConsoleIconButton {
                objectName: "nextPageButton"
                iconName: "chevron_right_outlined"
                label: AppLocalizations.consoleNextPage
                enabled: controller.canGoForward
                onClicked: controller.nextPage()
            }
        }
    }
}
