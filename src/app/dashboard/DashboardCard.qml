pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One dashboard on the list page: a miniature of its wall with every tile at
// its place on the 12 x 12 grid (the camera's thumbnail when there is one),
// the name and the favourite star. A click opens the dashboard; a click on
// the star only flips the favourite.
Item {
    id: card
    required property RootView tarvo
    // The dashboard's row of RootView.dashboards or .favoriteDashboards.
    required property string dashId
    required property string name
    required property bool favorite
    // [{x, y, w, h, label, thumb}]
    required property var tiles
    objectName: "dcard-" + dashId
    width: 320
    height: column.height

    HoverHandler { id: hover }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tarvo.go(RootView.Dashboard, card.dashId)
    }

    Column {
        id: column
        width: parent.width
        spacing: 0.5 * Theme.rem

        Rectangle {
            id: mini
            objectName: "dmini-" + card.dashId
            width: parent.width
            height: 180
            radius: 0.5 * Theme.rem
            color: Theme.pictureBg
            border.width: 1
            border.color: hover.hovered ? Theme.accent : Theme.line
            clip: true

            Repeater {
                model: card.tiles
                Item {
                    id: miniTile
                    required property var modelData
                    objectName: "dmini-tile"
                    x: mini.width * modelData.x / 12
                    y: mini.height * modelData.y / 12
                    width: mini.width * modelData.w / 12
                    height: mini.height * modelData.h / 12

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: 0.25 * Theme.rem
                        color: Theme.ticked
                        clip: true

                        DevicePicture {
                            objectName: "dmini-picture"
                            anchors.fill: parent
                            visible: miniTile.modelData.thumb !== ""
                            source: miniTile.modelData.thumb
                            // A tile is at most the whole miniature, as wide as the card.
                            largestSide: card.width
                        }
                        RoundedFrame {
                            anchors.fill: parent
                            radius: 0.25 * Theme.rem
                            outside: Theme.pictureBg
                        }
                        Rectangle {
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
                                text: miniTile.modelData.label
                                elide: Text.ElideRight
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 0.75 * Theme.rem
                            }
                        }
                    }
                }
            }
            // Rounds the tiles' corners with the box and draws its border
            // over them.
            RoundedFrame {
                anchors.fill: parent
                radius: mini.radius
                outside: Theme.windowBg
                border.width: 1
                border.color: mini.border.color
            }
        }

        RowLayout {
            width: parent.width
            TText {
                Layout.fillWidth: true
                text: card.name
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
                font.weight: Font.DemiBold
            }
            Item {
                objectName: "star-" + card.dashId
                implicitWidth: 20
                implicitHeight: 20
                Icon {
                    anchors.centerIn: parent
                    name: "star"
                    color: card.favorite ? Theme.star : Theme.muted
                }
                // Takes the click, so the card does not open.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.tarvo.toggle_star(card.dashId)
                }
            }
        }
    }
}
