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
    // The miniature's model (MiniTiles).
    required property var tiles
    objectName: "dcard-" + dashId
    // The view that lays the cards out gives the height: the miniature, the
    // gap and the name's row (CardGrid.cardHeight).
    width: 320

    HoverHandler { id: hover }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tarvo.go(RootView.Dashboard, card.dashId)
    }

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

        MiniatureView {
            objectName: "dmini-tiles"
            anchors.fill: parent
            tiles: card.tiles
            largestSide: 320
            tileColor: Theme.ticked
            textColor: Theme.text
            fontFamily: Theme.fontFamily
            rem: Theme.rem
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
        y: mini.height + 0.5 * Theme.rem
        width: parent.width
        height: 20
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
