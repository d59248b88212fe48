import QtQuick

// The application root shown at the end of start-up.
SplashBackdrop {
}
