pragma ComponentBehavior: Bound

import QtQuick

// The large soft shadow of a popup: translucent rounded boxes spreading
// around its parent's box, a little more below it, drawn beneath the parent.
Item {
    id: shadow
    property real radius: 8

    anchors.fill: parent
    z: -1

    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 3
            x: -spread
            y: -spread + 6
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.radius + spread
            color: Qt.rgba(0, 0, 0, 0.06)
        }
    }
}
