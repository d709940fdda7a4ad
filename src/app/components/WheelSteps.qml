import QtQuick

// Makes a mouse wheel scroll `flickable` (a Flickable, ListView or
// GridView) by fixed steps: each notch moves it by the desktop's wheel step
// (Qt.styleHints.wheelScrollLines lines of text), at once and with no
// momentum, so quick notches add up linearly. A touchpad's pixel deltas
// move it by those pixels. It stops at the content's ends. Items inside the
// flickable that scroll themselves (an inner list) still take the wheel
// first. Declare it anywhere, in one line:
//
//   Flickable { id: list; ...; WheelSteps { flickable: list } }
WheelHandler {
    id: steps
    required property Flickable flickable
    // One line of text, in pixels.
    property real lineHeight: 20

    // The desktop's hints, which the linter of Qt 6.4 knows only as a
    // QObject.
    readonly property var hints: Qt.styleHints
    // One notch (120 eighths of a degree) in pixels.
    readonly property real notch: hints.wheelScrollLines * lineHeight

    parent: flickable
    target: null
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad

    // The flickable's position moved by `delta` along one axis, kept
    // between its content's ends.
    function moved(position: real, delta: real, origin: real, contentSize: real, viewSize: real,
                   before: real, after: real): real {
        const low = origin - before
        const high = Math.max(low, origin + contentSize + after - viewSize)
        return Math.max(low, Math.min(high, position + delta))
    }

    function distance(pixels: real, angle: real): real {
        return pixels !== 0 ? -pixels : -angle / 120 * steps.notch
    }

    onWheel: (event) => {
        const f = steps.flickable
        const dy = steps.distance(event.pixelDelta.y, event.angleDelta.y)
        const dx = steps.distance(event.pixelDelta.x, event.angleDelta.x)
        f.cancelFlick()
        if (dy !== 0 && f.contentHeight > 0)
            f.contentY = moved(f.contentY, dy, f.originY, f.contentHeight, f.height, f.topMargin, f.bottomMargin)
        if (dx !== 0 && f.contentWidth > f.width)
            f.contentX = moved(f.contentX, dx, f.originX, f.contentWidth, f.width, f.leftMargin, f.rightMargin)
    }
}
