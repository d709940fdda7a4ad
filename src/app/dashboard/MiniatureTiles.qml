pragma ComponentBehavior: Bound

import QtQuick
import Tarvo.Components
import Tarvo.Theme

// The tiles of a dashboard card's miniature, filling it: each at its place
// on the 12 x 12 grid, stretched to the miniature, with the camera's
// thumbnail when there is one and its name.
Item {
    id: tiles
    objectName: "dmini-tiles"
    // The miniature's rows: tileId, cellX, cellY, cellW, cellH (cells as
    // drawn), label, thumb (a URL or "").
    required property var rows

    Repeater {
        model: tiles.rows
        Item {
            id: miniTile
            required property int cellX
            required property int cellY
            required property int cellW
            required property int cellH
            required property string label
            required property string thumb
            objectName: "dmini-tile"
            x: tiles.width * cellX / 12
            y: tiles.height * cellY / 12
            width: tiles.width * cellW / 12
            height: tiles.height * cellH / 12

            Rectangle {
                id: box
                anchors.fill: parent
                anchors.margins: 1
                radius: 0.25 * Theme.rem
                color: Theme.ticked
                clip: true

                DevicePicture {
                    objectName: "dmini-picture"
                    anchors.fill: parent
                    visible: miniTile.thumb !== ""
                    source: miniTile.thumb
                    // A tile is at most the whole miniature, as wide as the card.
                    largestSide: tiles.width
                }
                // Rounds the picture's corners: paints what lies outside
                // the radius in the miniature's colour.
                Rectangle {
                    visible: miniTile.thumb !== ""
                    x: -box.radius
                    y: -box.radius
                    width: box.width + 2 * box.radius
                    height: box.height + 2 * box.radius
                    radius: 2 * box.radius
                    border.width: box.radius
                    border.color: Theme.pictureBg
                    color: "transparent"
                }
                Rectangle {
                    visible: miniTile.label !== ""
                    x: 0.25 * Theme.rem
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 0.25 * Theme.rem
                    width: Math.min(labelText.implicitWidth, parent.width - 0.5 * Theme.rem)
                    height: labelText.implicitHeight
                    radius: 0.25 * Theme.rem
                    color: Qt.rgba(0, 0, 0, 0.45)
                    TText {
                        id: labelText
                        width: parent.width
                        leftPadding: 0.25 * Theme.rem
                        rightPadding: 0.25 * Theme.rem
                        text: miniTile.label
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 0.75 * Theme.rem
                    }
                }
            }
        }
    }
}
