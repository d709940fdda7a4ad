import QtQuick

// Rounds the corners of what lies beneath (a live picture, which cannot be
// clipped to a rounded shape) by painting the corners outside the radius in
// the colour around it, with an optional border along the rounded edge.
// Reaches `radius` beyond its own box on every side, painting there in
// `outside` too.
Item {
    id: frame
    property real radius: 8
    property color outside: "black"
    property alias border: edge.border

    Rectangle {
        x: -frame.radius
        y: -frame.radius
        width: frame.width + 2 * frame.radius
        height: frame.height + 2 * frame.radius
        // The inner edge of a border is rounded by radius minus its width.
        radius: 2 * frame.radius
        border.width: frame.radius
        border.color: frame.outside
        color: "transparent"
    }
    Rectangle {
        id: edge
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: 0
    }
}
