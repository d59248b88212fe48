pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tolvarin

// Registration: the account page and the plan page side by side under a two-step progress bar,
// or the confirmation view when the address must be confirmed first. Each view puts the focus
// on what a person fills or picks first there.
Item {
    id: page

    RegisterScreenController {
        id: controller
    }

    // The focus for the view shown: the name field, the chosen (else the first) plan, or the way
    // to sign-in once the address waits for its confirmation.
    function focusFirst() {
        if (controller.awaitingConfirmation)
            confirmation.focusFirst()
        else if (controller.step === 0)
            nameField.forceActiveFocus()
        else {
            const tile = planList.tileToFocus()
            if (tile)
                tile.forceActiveFocus()
            else
                finishButton.forceActiveFocus()
        }
    }
    Component.onCompleted: focusFirst()
    T.StackView.onActivated: focusFirst()
    // A step taken while the slide still shows its page; else the page that comes into view
    // takes the focus (below).
    Connections {
        target: controller
        function onConfirmationChanged() { page.focusFirst() }
        function onStepChanged() { page.focusFirst() }
    }

    // Drives the placeholders' sweep while the plans load.
    property real shimmer
    NumberAnimation on shimmer {
        from: 0; to: 1
        duration: 1500
        loops: Animation.Infinite
        running: controller.loadingPlans && controller.step === 1
    }

    Backdrop {
        anchors.fill: parent
        visible: !controller.awaitingConfirmation
    }

    RowLayout {
        id: topRow
        visible: !controller.awaitingConfirmation
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.pagePadding
        spacing: 14

        BackArrow {
            onClicked: controller.back()
        }
        StepProgressBar {
            Layout.fillWidth: true
            // In a wide window the bar stays over the content column, not across the screen.
            Layout.maximumWidth: Theme.contentMaxWidth
            Layout.alignment: Qt.AlignHCenter
            current: controller.step
        }
        LanguageToggle {}
    }

    Item {
        id: pages
        visible: !controller.awaitingConfirmation
        anchors.top: topRow.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        // Side by side. A page out of view is hidden as well, so that neither Tab nor a screen
        // reader reaches its fields; during the slide both show.
        Item {
            id: slider
            x: -controller.step * pages.width
            Behavior on x { NumberAnimation { duration: Theme.slideMs; easing.type: Easing.InOutCubic } }

            // Step 1: the account.
            Flickable {
                id: accountPage
                visible: slider.x > -pages.width
                onVisibleChanged: if (visible && controller.step === 0) page.focusFirst()
                width: pages.width
                height: pages.height
                contentHeight: Math.max(height, account.implicitHeight + 2 * Theme.pagePadding)
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height

                ColumnLayout {
                    id: account
                    x: Theme.pagePadding
                    y: Theme.pagePadding
                    width: accountPage.width - 2 * Theme.pagePadding
                    height: accountPage.contentHeight - 2 * Theme.pagePadding
                    spacing: 14

                    Item { Layout.fillHeight: true }
                    Logo {
                        Layout.alignment: Qt.AlignHCenter
                        size: 80
                        radius: 22
                        fill: Theme.accent
                        glow: true
                    }
                    PageText {
                        Layout.topMargin: 10
                        title: true
                        text: AppLocalizations.signUpTitle
                    }
                    PageText {
                        text: AppLocalizations.signUpSubtitle
                    }
                    Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }
                    FilledField {
                        id: nameField
                        objectName: "nameField"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Theme.contentMaxWidth
                        Layout.alignment: Qt.AlignHCenter
                        iconName: "person"
                        placeholderText: AppLocalizations.nameHint
                        onTextChanged: controller.name = text
                        onAccepted: emailField.forceActiveFocus()
                    }
                    FilledField {
                        id: emailField
                        objectName: "registerEmailField"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Theme.contentMaxWidth
                        Layout.alignment: Qt.AlignHCenter
                        iconName: "mail"
                        placeholderText: AppLocalizations.emailHint
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        onTextChanged: controller.email = text
                        onAccepted: passwordField.forceActiveFocus()
                    }
                    FilledField {
                        id: passwordField
                        objectName: "registerPasswordField"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Theme.contentMaxWidth
                        Layout.alignment: Qt.AlignHCenter
                        iconName: "lock"
                        password: true
                        obscured: controller.obscurePassword
                        placeholderText: AppLocalizations.passwordHint
                        onToggleObscured: controller.togglePasswordVisibility()
                        onTextChanged: controller.password = text
                        onAccepted: controller.handleRegister()
                    }
                    PrimaryButton {
                        objectName: "continueButton"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Theme.contentMaxWidth
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 6
                        buttonHeight: Theme.stepButtonHeight
                        text: AppLocalizations.registerContinue
                        busy: controller.registering
                        enabled: !controller.registering
                        onClicked: controller.handleRegister()
                    }
                    Item { Layout.preferredHeight: 12 }
                }
            }

            // Step 2: the plan.
            Item {
                id: planPage
                visible: slider.x < 0
                // The focus moves with the page that slides in.
                onVisibleChanged: if (visible && controller.step === 1) page.focusFirst()
                x: pages.width
                width: pages.width
                height: pages.height

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.pagePadding
                    anchors.topMargin: 8
                    spacing: 12

                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.choosePlanTitle
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        color: Theme.text
                        font.pixelSize: 26
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.registerPlansSubtitle
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: Theme.textMuted
                        font.pixelSize: Theme.fontBody
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }

                    // The body: placeholders, the tiles, or the no-plans view.
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.maximumWidth: Theme.contentMaxWidth + 120
                        Layout.alignment: Qt.AlignHCenter

                        Column {
                            objectName: "planPlaceholders"
                            anchors.fill: parent
                            anchors.topMargin: 8
                            spacing: 14
                            visible: controller.loadingPlans
                            Repeater {
                                model: 3
                                ShimmerBox {
                                    width: parent.width
                                    position: page.shimmer
                                }
                            }
                        }

                        ListView {
                            id: planList
                            objectName: "planList"
                            anchors.fill: parent
                            visible: !controller.loadingPlans && controller.plans.count > 0
                            clip: true
                            spacing: 16
                            topMargin: 12
                            bottomMargin: 12
                            model: controller.plans
                            delegate: PlanTile {
                                width: planList.width
                                selected: controller.hasSelection && controller.selectedPlanId === planId
                                onClicked: controller.selectPlan(planId)
                                // Up and Down move between the tiles; Enter or Space picks one.
                                Keys.onUpPressed: planList.focusTile(index - 1)
                                Keys.onDownPressed: planList.focusTile(index + 1)
                                onActiveFocusChanged: if (activeFocus) planList.positionViewAtIndex(index, ListView.Contain)
                            }

                            function focusTile(index: int) {
                                if (index < 0 || index >= count)
                                    return
                                positionViewAtIndex(index, ListView.Contain)
                                itemAtIndex(index)?.forceActiveFocus(Qt.TabFocusReason)
                            }
                            // The chosen tile, else the first; null while there are none.
                            function tileToFocus(): Item {
                                for (let i = 0; i < count; ++i) {
                                    const tile = itemAtIndex(i)
                                    if (tile && (tile as PlanTile).selected)
                                        return tile
                                }
                                return itemAtIndex(0)
                            }
                            // Plans that arrive after the page came into view take the focus from
                            // the button it was given meanwhile.
                            onCountChanged: if (count > 0 && controller.step === 1 && finishButton.activeFocus) page.focusFirst()
                        }

                        RetryView {
                            objectName: "noPlans"
                            anchors.centerIn: parent
                            visible: !controller.loadingPlans && controller.plans.count === 0
                            message: AppLocalizations.registerPlansFailed
                            retryName: "retryPlansButton"
                            onRetry: controller.fetchPlans()
                        }
                    }

                    // The bottom panel stays in place while the tiles scroll.
                    PrimaryButton {
                        id: finishButton
                        objectName: "finishButton"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Theme.contentMaxWidth
                        Layout.alignment: Qt.AlignHCenter
                        buttonHeight: Theme.stepButtonHeight
                        text: AppLocalizations.registerGetStarted
                        busy: controller.purchasing
                        enabled: !controller.purchasing
                        onClicked: controller.handleFinish()
                    }
                    LinkText {
                        objectName: "skipLink"
                        Layout.alignment: Qt.AlignHCenter
                        label: AppLocalizations.registerSkip
                        actionColor: Theme.textMuted
                        enabled: !controller.purchasing
                        onClicked: controller.skip()
                    }
                }
            }
        }
    }

    ConfirmEmailView {
        id: confirmation
        anchors.fill: parent
        visible: controller.awaitingConfirmation
        controller: controller
    }
}
