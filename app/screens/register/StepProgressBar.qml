pragma ComponentBehavior: Bound
import QtQuick
import Tolvarin

// Two equally wide bars with rounded ends; a bar up to the current step is in the accent colour.
Row {
    id: progress

    required property int current
    property int total: 2

    spacing: 6
    height: 4
    Accessible.role: Accessible.ProgressBar
    Accessible.name: AppLocalizations.registerStepOfIn(AppLocalizations.language, current + 1, total)

    Repeater {
        model: progress.total
        Rectangle {
            required property int index
            width: (progress.width - progress.spacing * (progress.total - 1)) / progress.total
            height: 4
            radius: 2
            color: index <= progress.current ? Theme.accent : Theme.faintBar
            Behavior on color { ColorAnimation { duration: 350 } }
        }
    }
}
