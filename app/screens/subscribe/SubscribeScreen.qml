pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tolvarin

// The plan picker: a header, the current subscription and the plans, which scroll. The focus
// starts on the back arrow, at the top of the reading order; Tab goes down through the plans.
Item {
    id: page

    SubscribeScreenController {
        id: controller
    }

    Component.onCompleted: backArrow.forceActiveFocus()
    T.StackView.onActivated: backArrow.forceActiveFocus()

    // Drives the placeholders' sweep while the data loads.
    property real shimmer
    NumberAnimation on shimmer {
        from: 0; to: 1
        duration: 1500
        loops: Animation.Infinite
        running: controller.loading
    }

    Backdrop {
        anchors.fill: parent
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.topMargin: Theme.pagePadding
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.contentMaxWidth + 160
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: Theme.pagePadding - 8
            Layout.rightMargin: Theme.pagePadding
            spacing: 10
            BackArrow {
                id: backArrow
                Layout.alignment: Qt.AlignTop
                onClicked: controller.back()
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "subscribeTitle"
                    text: AppLocalizations.choosePlanTitle
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    color: Theme.text
                    font.pixelSize: Theme.fontHeading + 2
                    font.bold: true
                }
                Text {
                    text: AppLocalizations.subscribeSubtitle
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall + 1
                }
            }
        }

        CurrentSubscriptionBanner {
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.contentMaxWidth + 120
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: Theme.pagePadding
            Layout.rightMargin: Theme.pagePadding
            controller: controller
            shimmer: page.shimmer
        }

        // The body: placeholders, the plans, or the empty state.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "planPlaceholders"
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.contentMaxWidth + 120)
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 4
                spacing: 16
                visible: controller.loading
                Repeater {
                    model: 3
                    ShimmerBox {
                        width: parent.width
                        height: 190
                        radius: Theme.radiusCard
                        position: page.shimmer
                    }
                }
            }

            ListView {
                id: planList
                objectName: "planList"
                anchors.fill: parent
                visible: !controller.loading && controller.plans.count > 0
                clip: true
                spacing: 20
                topMargin: 14
                bottomMargin: Theme.pagePadding
                model: controller.plans
                delegate: PlanCard {
                    x: (planList.width - width) / 2
                    width: Math.min(planList.width - 2 * Theme.pagePadding, Theme.contentMaxWidth + 120)
                    subscribing: controller.subscribing && controller.subscribingPlanId === planId
                    onGetStarted: controller.subscribe(planId)
                }
            }

            RetryView {
                objectName: "noPlans"
                anchors.centerIn: parent
                visible: !controller.loading && controller.plans.count === 0
                message: AppLocalizations.subscribeNoPlans
                onRetry: controller.retry()
            }
        }
    }

    Dialog {
        id: cancellationDialog
        objectName: "cancellationDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        modal: true
        // Escape closes it, and Tab stays within it while it is open.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        visible: controller.cancellationShown
        onClosed: controller.closeCancellation()
        padding: 24
        Overlay.modal: Rectangle {
            color: Theme.scrim
        }
        background: Rectangle {
            radius: Theme.radiusCard
            color: Theme.dialogFill
            border.width: 1
            border.color: Theme.faintLine
        }
        header: Text {
            topPadding: 24
            leftPadding: 24
            rightPadding: 24
            text: AppLocalizations.subscribeCancelTitle
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.text
            font.pixelSize: Theme.fontButton + 1
            font.bold: true
        }
        contentItem: Text {
            text: AppLocalizations.subscribeCancelBody
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.textMuted
            font.pixelSize: Theme.fontBody
            wrapMode: Text.Wrap
        }
        footer: Item {
            implicitHeight: okButton.implicitHeight + 16
            AbstractButton {
                id: okButton
                objectName: "cancellationOkButton"
                Accessible.name: AppLocalizations.subscribeOk
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                horizontalPadding: 16
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: 40
                onClicked: cancellationDialog.close()
                contentItem: Text {
                    text: AppLocalizations.subscribeOk
                    textFormat: Text.PlainText
                    color: Theme.accentLight
                    font.pixelSize: Theme.fontBody
                    font.bold: true
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {}
            }
        }
    }

    FocusReturn {
        popup: cancellationDialog
        firstFocus: okButton
    }
}
