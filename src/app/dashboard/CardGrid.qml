pragma ComponentBehavior: Bound

import QtQuick
import Tarvo.Root
import Tarvo.Theme

// Dashboard cards in rows that wrap, 1.25 rem apart both ways, as tall as
// all their rows, inside the scrolling list `view`. Only the cards in sight
// exist: a view of the part of this item that `view` shows makes them as
// they come into sight and lets go of those that leave it.
Item {
    id: grid
    required property RootView tarvo
    // A model of dashboard cards (RootView.dashboards or .favoriteDashboards).
    required property var cards
    // The list this item scrolls in, and this item's top in its content.
    required property Flickable view
    required property real contentTop

    readonly property real gap: 1.25 * Theme.rem
    // A card's height: the miniature, the gap and the name's row.
    readonly property real cardHeight: 180 + 0.5 * Theme.rem + 20
    readonly property int columns: Math.max(1, Math.floor((width + gap) / (320 + gap)))
    readonly property int rows: Math.ceil(cards.count / columns)
    // The part of this item in sight, in its own coordinates.
    readonly property real shownTop: Math.min(Math.max(0, view.contentY - contentTop), height)
    readonly property real shownBottom: Math.min(Math.max(0, view.contentY + view.height - contentTop), height)

    height: rows > 0 ? rows * (cardHeight + gap) - gap : 0

    GridView {
        id: cardView
        objectName: "cards-view"
        interactive: false
        // A cell is a card and the gap after it; the last column's gap
        // lies beyond the item's width.
        width: grid.width + grid.gap
        y: grid.shownTop
        height: grid.shownBottom - grid.shownTop
        contentY: originY + grid.shownTop
        // A card costs its miniature's tiles: none is made ahead of sight.
        cacheBuffer: 0
        // No current item: a view keeps its current item made even out of
        // sight, and a new model makes the first one current.
        currentIndex: -1
        onModelChanged: currentIndex = -1
        cellWidth: 320 + grid.gap
        cellHeight: grid.cardHeight + grid.gap
        // Out of sight, none: a view of no height still makes the cards
        // it would keep ahead.
        model: grid.shownBottom > grid.shownTop ? grid.cards : null
        delegate: DashboardCard {
            tarvo: grid.tarvo
            height: grid.cardHeight
        }
    }
}
