import QtQuick
import Tolvarin

// Shown the moment the window opens, before start-up has chosen a control plane.
// It touches no service.
SplashBackdrop {
}
