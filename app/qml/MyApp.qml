import QtQuick
import QtQuick.Controls
import Tolvarin

// The application root: the stack of screens, which starts at the splash screen, and the
// window's message bar above it. The stack follows the root's navigator.
Item {
    id: root

    StackView {
        id: stack
        objectName: "screens"
        anchors.fill: parent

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
                stack.push(page, {}, StackView.Immediate)
            else
                stack.replace(null, page)
        }
    }

    MessageBar {
        anchors.fill: parent
        queue: App.messages
    }

    Component.onCompleted: App.navigator.restart()
}
