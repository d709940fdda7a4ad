pragma Singleton
import QtQuick

// Colours, sizes and the font of the whole UI. The colours are fixed; there is
// only the dark theme.
QtObject {
    readonly property color accent: "#3FA776"
    readonly property color accentHover: Qt.rgba(accent.r, accent.g, accent.b, 0.9)
    readonly property color accentPressed: Qt.rgba(accent.r, accent.g, accent.b, 0.8)
    readonly property color accentText: "#FFFFFF"
    readonly property color white: "#FFFFFF"

    readonly property color text: "#ECECEE"
    readonly property color muted: "#8E8E93"
    readonly property color windowBg: "#1C1C1E"
    readonly property color panel: "#2A2A2D"          // base background, popovers, selected row, chips
    readonly property color line: "#38383C"
    readonly property color well: "#232325"           // sidebar and wells
    readonly property color hovered: "#323236"
    readonly property color ticked: "#2B5F46"
    readonly property color failure: "#E5484D"
    readonly property color failureHover: Qt.rgba(failure.r, failure.g, failure.b, 0.9)
    readonly property color failurePressed: Qt.rgba(failure.r, failure.g, failure.b, 0.8)
    readonly property color star: "#F5C542"
    readonly property color pictureBg: "#0D0D0E"
    readonly property color backdrop: Qt.rgba(0, 0, 0, 0.55)
    readonly property color pressed: "#3A3A3E"

    readonly property string fontFamily: "Inter"
    // 1 rem: the base font size in logical pixels.
    readonly property real rem: 16

    readonly property real radius: 6
}
