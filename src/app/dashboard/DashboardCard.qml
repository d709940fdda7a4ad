pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One dashboard on the list page: a miniature of its wall with every tile at
// its place on the 12 x 12 grid (the camera's thumbnail when there is one),
// the name and the favourite star. A click, Space or Return opens the
// dashboard; the star (a click, or Space or Return with the focus on it)
// only flips the favourite. The grid that lays the cards out gives their
// size and the miniature's height.
ItemButton {
    id: card
    required property RootView tarvo
    // The dashboard's row of RootView.dashboards or .favoriteDashboards.
    required property string dashId
    required property string name
    required property bool favorite
    // The miniature's model (MiniTiles).
    required property var tiles
    required property real miniHeight
    // Only the grid's current card is a Tab stop, with its star after it.
    property bool tabStop: true

    objectName: "dcard-" + dashId
    focusPolicy: tabStop ? Qt.TabFocus : Qt.NoFocus
    ringRadius: mini.radius + 2
    onClicked: card.tarvo.go(RootView.Dashboard, card.dashId)

    Rectangle {
        id: mini
        objectName: "dmini-" + card.dashId
        width: parent.width
        height: card.miniHeight
        radius: 0.5 * Theme.rem
        color: Theme.pictureBg
        border.width: 1
        border.color: card.pointerOver ? Theme.accent : Theme.line
        clip: true

        MiniatureView {
            objectName: "dmini-tiles"
            anchors.fill: parent
            tiles: card.tiles
            largestSide: card.width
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
        height: parent.height - y
        TText {
            Layout.fillWidth: true
            text: card.name
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
            font.weight: Font.DemiBold
        }
        // Takes its own clicks, so the card does not open.
        ItemButton {
            objectName: "star-" + card.dashId
            implicitWidth: 20
            implicitHeight: 20
            focusPolicy: card.tabStop ? Qt.TabFocus : Qt.NoFocus
            ringRadius: 4
            onClicked: card.tarvo.toggle_star(card.dashId)
            Icon {
                anchors.centerIn: parent
                name: "star"
                color: card.favorite ? Theme.star : Theme.muted
            }
        }
    }
}
