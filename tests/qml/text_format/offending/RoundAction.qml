import QtQuick.Controls

// Reusable: whoever sets its text gets the style's content item.
RoundButton {
    radius: 4
}
