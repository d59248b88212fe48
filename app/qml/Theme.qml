pragma Singleton
import QtQuick

// The one place for colours, sizes, radii and fonts. No other QML file writes a colour.
QtObject {
    // Backdrop: navy ground and three turned rectangles.
    readonly property color navy: "#1C2363"
    readonly property color backdropViolet: "#5C3BFF"
    readonly property color backdropPurple: "#6A40FF"
    readonly property color backdropDeep: "#182056"

    readonly property color accent: "#5C3BFF"
    readonly property color accentDeep: "#3B20CC"
    readonly property color accentLight: "#A996FF"
    readonly property color accentHalf: "#805C3BFF"
    readonly property color glow: "#665C3BFF"
    readonly property color logoFill: "#1B2160"
    readonly property color success: "#00E5A0"
    readonly property color transparent: "transparent"

    readonly property color text: "#FFFFFF"
    readonly property color textMuted: "#B3FFFFFF"
    readonly property color textFaint: "#80FFFFFF"
    readonly property color fieldFill: "#1AFFFFFF"
    readonly property color fieldFocus: "#26FFFFFF"
    readonly property color faintLine: "#26FFFFFF"
    readonly property color faintBar: "#33FFFFFF"
    readonly property color shimmerBase: "#14FFFFFF"
    readonly property color shimmerBand: "#33FFFFFF"
    readonly property color pillFill: "#1B2160"
    readonly property color buttonText: "#FFFFFF"
    readonly property color buttonDisabled: "#805C3BFF"

    // Message bars: the toolkit's bar, and the floating success, warning and error bars.
    readonly property color barStandard: "#323232"
    readonly property color barSuccess: "#1A3A2A"
    readonly property color barWarning: "#3A2E12"
    readonly property color barError: "#3A1A1A"

    // Plan cards, the subscription banner and the proxy screen's notes.
    readonly property color currentFill: "#1A00E5A0"
    readonly property color currentLine: "#9900E5A0"
    readonly property color accentFill: "#335C3BFF"
    readonly property color danger: "#FF6B6B"
    readonly property color dangerFill: "#1FFF6B6B"
    readonly property color warning: "#FFB547"
    readonly property color warningFill: "#1FFFB547"
    readonly property color linkBox: "#59000000"
    readonly property color dialogFill: "#232A6E"
    readonly property color scrim: "#99000000"
    // The keyboard focus ring: light enough to read on navy, on the accent fill and on the
    // console's cards.
    readonly property color focusRing: "#C8BDFF"
    readonly property color focusRingInner: "#1B2160"
    // The connect screen: status colours, the power button's fills and glows, the banners.
    readonly property color statusConnected: "#00E5A0"
    readonly property color statusConnecting: "#FFB800"
    readonly property color statusIdle: "#FFFFFF"
    readonly property color fillConnected: "#E600E5A0"
    readonly property color fillConnectedEdge: "#007A56"
    readonly property color fillConnecting: "#E6FFB800"
    readonly property color fillConnectingEdge: "#7A5700"
    readonly property color fillIdle: "#5C3BFF"
    readonly property color fillIdleEdge: "#1B2160"
    readonly property color glowConnected: "#5900E5A0"
    readonly property color glowConnecting: "#59FFB800"
    readonly property color glowIdle: "#59FFFFFF"
    readonly property color ringConnected: "#4000E5A0"
    readonly property color ringConnecting: "#40FFB800"
    readonly property color ringIdle: "#40FFFFFF"
    readonly property color bannerEnded: "#8E9AC4"
    readonly property color bannerSoon: "#FFC107"
    readonly property color bodyText: "#C7FFFFFF"
    readonly property color chipFill: "#1AFFFFFF"
    readonly property color chipBorder: "#33FFFFFF"
    readonly property color cardFill: "#14FFFFFF"
    readonly property color updateFill: "#245C3BFF"
    readonly property color updateBorder: "#735C3BFF"
    readonly property color selectedRowFill: "#335C3BFF"
    readonly property color menuFill: "#1B2160"
    readonly property color downloadTint: "#00E5A0"
    readonly property color uploadTint: "#A996FF"
    readonly property color durationTint: "#FFB800"

    // The account console's palette: colours that carry meaning, then its surfaces.
    readonly property color consoleAccent: "#5C3BFF"
    readonly property color consoleSuccess: "#00E5A0"
    readonly property color consoleWarning: "#FFB800"
    readonly property color consoleDanger: "#FF5C5C"
    readonly property color consoleMuted: "#9AA0C8"
    readonly property color consoleDim: "#6B7099"
    readonly property color consolePage: "#1C2363"
    readonly property color consoleCard: "#1B2160"
    readonly property color consoleLine: "#2C3480"
    readonly property color consoleDialog: "#232A73"
    readonly property color consoleText: "#FFFFFF"

    // `colour` at the given opacity (tints and borders of the console's pills and boxes).
    function alpha(colour: color, opacity: real): color {
        return Qt.rgba(colour.r, colour.g, colour.b, opacity);
    }
    // A translucent tint laid opaque on navy: a card over the backdrop's shapes then looks as it
    // does on plain navy.
    function onNavy(tint: color): color {
        return Qt.tint(navy, tint);
    }

    readonly property int radiusField: 14
    readonly property int radiusButton: 16
    readonly property int radiusPill: 20
    readonly property int radiusTile: 18
    readonly property int radiusBar: 12
    readonly property int radiusCard: 20
    readonly property int radiusBanner: 16
    readonly property int focusRingWidth: 2
    readonly property int focusRingGap: 3

    readonly property int buttonHeight: 56
    readonly property int stepButtonHeight: 54
    readonly property int confirmButtonHeight: 52
    readonly property int fieldHeight: 56
    readonly property int iconSize: 22
    // The column of the onboarding screens stays readable on a wide window.
    readonly property int contentMaxWidth: 440
    readonly property int pagePadding: 24

    readonly property int fontSmall: 13
    readonly property int fontBody: 15
    readonly property int fontButton: 17
    readonly property int fontSubtitle: 15
    readonly property int fontTitle: 30
    readonly property int fontSplashTitle: 32
    readonly property int fontHeading: 22
    readonly property string monospace: "monospace"
    readonly property string emojiFont: "Noto Color Emoji"

    readonly property int fadeInMs: 400
    readonly property int slideMs: 400
}
