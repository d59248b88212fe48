import QtQuick
import Tolvarin

// A placeholder tile while the plans load; a lighter band sweeps across it diagonally with the
// shared shimmer position (0…1, once per 1.5 s).
Rectangle {
    id: box

    required property real position

    height: 130
    radius: Theme.radiusTile
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: Math.max(0, Math.min(1, box.position - 0.3)); color: Theme.shimmerBase }
        GradientStop { position: Math.max(0, Math.min(1, box.position)); color: Theme.shimmerBand }
        GradientStop { position: Math.max(0, Math.min(1, box.position + 0.3)); color: Theme.shimmerBase }
    }
}
