import QtQuick
import QtQuick.Templates as T
import Tolvarin

// The application root: the stack of screens, which starts at the splash screen, and the
// window's message bar above it. The stack follows the root's navigator.
// The stack is the template's, not the style's: importing the style's controls before the first
// frame cost the launch screen about 10 ms, and these slides are all the style added.
Item {
    id: root

    T.StackView {
        id: stack
        objectName: "screens"
        anchors.fill: parent

        pushEnter: Transition {
            XAnimator { from: stack.width; to: 0; duration: Theme.slideMs; easing.type: Easing.OutCubic }
        }
        pushExit: Transition {
            XAnimator { from: 0; to: -stack.width; duration: Theme.slideMs; easing.type: Easing.OutCubic }
        }
        popEnter: Transition {
            XAnimator { from: -stack.width; to: 0; duration: Theme.slideMs; easing.type: Easing.OutCubic }
        }
        popExit: Transition {
            XAnimator { from: 0; to: stack.width; duration: Theme.slideMs; easing.type: Easing.OutCubic }
        }

        // A page that takes another's place fades in over it.
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fadeInMs; easing.type: Easing.InOutQuad }
        }
        replaceExit: Transition {
            PauseAnimation { duration: Theme.fadeInMs }
        }
    }

    Connections {
        target: App.navigator
        function onPushed(page: url) { stack.push(page) }
        function onPopped() { stack.pop() }
        function onReplaced(page: url) { stack.replace(page) }
        function onCleared(page: url) {
            if (stack.depth === 0)
                stack.push(page, {}, T.StackView.Immediate)
            else
                stack.replace(null, page)
        }
    }

    // At rest the stack shows its top page alone; in a transition pages overlap and each
    // paints its own ground.
    Binding {
        target: App
        property: "windowIsGround"
        value: !stack.busy && root.Window.window !== null && Qt.colorEqual(root.Window.window.color, Theme.navy)
    }

    MessageBar {
        anchors.fill: parent
        queue: App.messages
    }

    FocusIndicator {}

    Component.onCompleted: App.navigator.restart()
}
