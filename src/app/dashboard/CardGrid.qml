pragma ComponentBehavior: Bound

import QtQuick
import Tarvo.Root
import Tarvo.Theme

// Dashboard cards in rows that wrap, 1.25 rem apart both ways, as tall as
// all their rows, inside the scrolling list `view`. Only the cards in sight
// exist: a view of the part of this item that `view` shows makes them as
// they come into sight and lets go of those that leave it.
//
// The keyboard sees the cards as one Tab stop, the current card (the first
// until the keyboard moves), followed by its star. On a card or its star the
// arrows move to the next card in their direction, Home and End to the
// first and last card, Page Up and Page Down a view's height of rows; the
// list scrolls to show the card the focus goes to.
Item {
    id: grid
    required property RootView tarvo
    // A model of dashboard cards (RootView.dashboards or .favoriteDashboards).
    required property var cards
    // The list this item scrolls in, and this item's top in its content.
    required property Flickable view
    required property real contentTop
    // What stands above the first row and belongs with it (the section's
    // heading and the space after it).
    property real heading: gap
    // What stands below the last row and belongs with it.
    property real trailing: gap

    // A card's measures: the miniature, the gap below it and the name's row.
    readonly property real cardWidth: 320
    readonly property real miniHeight: 180
    readonly property real cardHeight: miniHeight + 0.5 * Theme.rem + 20
    readonly property real gap: 1.25 * Theme.rem
    readonly property int columns: Math.max(1, Math.floor((width + gap) / (cardWidth + gap)))
    readonly property int rows: Math.ceil(cards.count / columns)
    // The part of this item in sight, in its own coordinates.
    readonly property real shownTop: Math.min(Math.max(0, view.contentY - contentTop), height)
    readonly property real shownBottom: Math.min(Math.max(0, view.contentY + view.height - contentTop), height)

    // The card the keyboard is at, and its item while it is made.
    property int current: 0
    property Item currentCard: null

    height: rows > 0 ? rows * (cardHeight + gap) - gap : 0

    readonly property int count: cards.count
    onCountChanged: if (grid.current >= grid.count) grid.current = Math.max(0, grid.count - 1)

    // While the current card is out of sight, this item stands for it in
    // the Tab order and hands the focus on to it.
    Item {
        objectName: "cards-stand-in"
        visible: grid.currentCard === null && grid.cards.count > 0
        activeFocusOnTab: true
        onActiveFocusChanged: if (activeFocus) grid.focusCard(grid.current, Qt.TabFocusReason)
    }

    // Scrolls the list so that card `index` is in view, with a gap's margin
    // (the heading above the first row, the trailing space below the last).
    function reveal(index: int) {
        const row = Math.floor(index / grid.columns)
        const top = grid.contentTop + row * (grid.cardHeight + grid.gap)
        // The first row comes with the heading above it.
        const before = row === 0 ? grid.heading : grid.gap
        const after = row === grid.rows - 1 ? grid.trailing : grid.gap
        let y = grid.view.contentY
        if (top - before < y)
            y = top - before
        else if (top + grid.cardHeight + after > y + grid.view.height)
            y = top + grid.cardHeight + after - grid.view.height
        const high = Math.max(0, grid.view.contentHeight - grid.view.height)
        grid.view.contentY = Math.max(0, Math.min(high, y))
    }

    // Makes card `index` (kept on the list) current, brings it into view
    // and gives it the focus.
    function focusCard(index: int, reason: int) {
        if (grid.cards.count === 0) return
        const to = Math.max(0, Math.min(grid.cards.count - 1, index))
        grid.reveal(to)
        // A jump made the view bring its position back within the content
        // it had before: its part of the cards is given again, laid out.
        cardView.forceLayout()
        cardView.contentY = Qt.binding(() => cardView.originY + grid.shownTop)
        cardView.forceLayout()
        // The focus moves first: a card that has it stays a Tab stop.
        const card = cardView.itemAtIndex(to)
        if (card) card.forceActiveFocus(reason)
        grid.current = to
    }

    // The card `key` leads to from card `from`, or -1.
    function target(key: int, from: int): int {
        const n = grid.cards.count, c = grid.columns
        const page = c * Math.max(1, Math.floor((grid.view.height + grid.gap) / (grid.cardHeight + grid.gap)))
        switch (key) {
        case Qt.Key_Left: return Math.max(0, from - 1)
        case Qt.Key_Right: return Math.min(n - 1, from + 1)
        case Qt.Key_Up: return from >= c ? from - c : from
        // Down from a row above a shorter last row lands on its last card.
        case Qt.Key_Down: return Math.floor(from / c) < grid.rows - 1 ? Math.min(n - 1, from + c) : from
        case Qt.Key_Home: return 0
        case Qt.Key_End: return n - 1
        case Qt.Key_PageUp: return Math.max(from % c, from - page)
        case Qt.Key_PageDown: return from + page < n ? from + page : Math.min(n - 1, (grid.rows - 1) * c + from % c)
        }
        return -1
    }

    Keys.onPressed: (event) => {
        const to = grid.target(event.key, grid.current)
        if (to < 0 || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier) return
        event.accepted = true
        grid.focusCard(to, to < grid.current ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }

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
        cellWidth: grid.cardWidth + grid.gap
        cellHeight: grid.cardHeight + grid.gap
        // Out of sight, none: a view of no height still makes the cards
        // it would keep ahead.
        model: grid.shownBottom > grid.shownTop ? grid.cards : null
        delegate: DashboardCard {
            id: card
            required property int index
            readonly property bool isCurrent: index === grid.current
            tarvo: grid.tarvo
            width: grid.cardWidth
            height: grid.cardHeight
            miniHeight: grid.miniHeight
            tabStop: isCurrent
            onIsCurrentChanged: {
                if (isCurrent) grid.currentCard = card
                else if (grid.currentCard === card) grid.currentCard = null
            }
            Component.onCompleted: if (isCurrent) grid.currentCard = card
            Component.onDestruction: if (grid.currentCard === card) grid.currentCard = null
            // Tab or a click on the star makes its card the current one.
            onActiveFocusChanged: if (activeFocus) grid.current = index
        }
    }
}
