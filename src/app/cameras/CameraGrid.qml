pragma ComponentBehavior: Bound

import QtQuick
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The cameras page's list: one card per camera in store order, in rows that
// wrap, 1.25 rem apart both ways, with 1.5 rem left, right and below, the
// whole list scrolling. Only the cards in sight exist, each playing its
// stream: a card that leaves sight is destroyed and lets its video view go.
// (The view makes part of the row below sight as well; those cards play
// nothing until they come into sight.)
//
// Keyboard: the grid is one stop of Tab, at the card that last had the focus
// when it is in sight, else at the first one in sight. Arrows move between
// the cards (up and down by a row), Home and End go to the first and last,
// Page Up and Page Down a page of rows; a card that takes the focus is
// scrolled into sight.
GridView {
    id: grid
    required property RootView tarvo

    readonly property real gap: 1.25 * Theme.rem
    // The caption's height: the taller of the name and the address chip.
    readonly property real captionHeight: Math.ceil(Math.max(nameFont.height, chipFont.height + 0.25 * Theme.rem))
    readonly property real cardHeight: 180 + 0.5 * Theme.rem + captionHeight
    readonly property int columns: Math.max(1, Math.floor((width - leftMargin - rightMargin) / cellWidth))
    // The card that has, or last had, the keyboard focus.
    property int focusIndex: 0
    // The first and last cards in sight (partly or whole): the ones made.
    readonly property int firstShown: Math.max(0, Math.floor((contentY - originY) / cellHeight)) * columns
    readonly property int lastShown: Math.min(count - 1, Math.ceil((contentY - originY + height) / cellHeight) * columns - 1)
    // Where Tab enters the grid.
    readonly property int entryIndex: focusIndex >= firstShown && focusIndex <= lastShown ? focusIndex : firstShown

    objectName: "cams"
    clip: true
    WheelSteps { flickable: grid }
    boundsBehavior: Flickable.StopAtBounds
    // The last column's and the last row's gap lie in the margins.
    leftMargin: 1.5 * Theme.rem
    rightMargin: 1.5 * Theme.rem - gap
    bottomMargin: 1.5 * Theme.rem - gap
    cellWidth: 320 + gap
    cellHeight: cardHeight + gap
    // A card costs a live stream: none is made ahead of sight.
    cacheBuffer: 0
    // No current item: a view keeps its current item made even out of
    // sight, and a new model makes the first one current.
    currentIndex: -1
    onModelChanged: currentIndex = -1
    keyNavigationEnabled: false
    model: tarvo.cameras

    delegate: CameraCard {
        id: card
        required property int index
        tarvo: grid.tarvo
        captionHeight: grid.captionHeight
        tabStop: index === grid.entryIndex
        // From the card's row, which the card knows before the view places it.
        live: grid.rowInSight(Math.floor(index / grid.columns))
        onKeyboardInsideChanged: {
            if (!keyboardInside) return
            grid.focusIndex = index
            grid.positionViewAtIndex(index, GridView.Contain)
        }
    }

    // Whether a row of cards shows, whole or in part.
    function rowInSight(row: int): bool {
        const top = row * cellHeight - (contentY - originY)
        return top < height && top + cardHeight > 0
    }

    // Gives the card at `index` the focus, scrolled into sight first.
    function focusCard(index: int, reason: int) {
        if (index < 0 || index >= count) return
        if (index === 0) positionViewAtBeginning()
        else if (index === count - 1) positionViewAtEnd()
        else positionViewAtIndex(index, GridView.Contain)
        const card = itemAtIndex(index)
        if (card) card.forceActiveFocus(reason)
    }

    // The card a key moves to from `from`, or -1 for none.
    function target(key: int, from: int): int {
        const last = count - 1
        const pageRows = Math.max(1, Math.floor(height / cellHeight))
        const row = Math.floor(from / columns)
        const lastRow = Math.floor(last / columns)
        switch (key) {
        case Qt.Key_Left: return from - 1
        case Qt.Key_Right: return from < last ? from + 1 : -1
        case Qt.Key_Up: return from - columns
        // Down from above a short last row goes to its last card.
        case Qt.Key_Down: return row < lastRow ? Math.min(from + columns, last) : -1
        case Qt.Key_PageUp: return row > 0 ? Math.max(from - pageRows * columns, from % columns) : -1
        case Qt.Key_PageDown: return row < lastRow ? Math.min(from + pageRows * columns, last) : -1
        case Qt.Key_Home: return 0
        case Qt.Key_End: return last
        }
        return -1
    }

    Keys.onPressed: event => {
        const keys = [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down, Qt.Key_PageUp, Qt.Key_PageDown,
                      Qt.Key_Home, Qt.Key_End]
        if (!keys.includes(event.key) || event.modifiers & ~Qt.KeypadModifier) return
        event.accepted = true
        if (count === 0) return
        // Without a card with the focus (it left sight), from the one that had it.
        const from = Math.min(focusIndex, count - 1)
        const to = target(event.key, from)
        if (to < 0) return
        const back = [Qt.Key_Left, Qt.Key_Up, Qt.Key_PageUp, Qt.Key_Home].includes(event.key)
        focusCard(to, back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }

    FontMetrics {
        id: nameFont
        font.family: Theme.fontFamily
        font.pixelSize: 0.875 * Theme.rem
        font.weight: Font.DemiBold
    }
    FontMetrics {
        id: chipFont
        font.family: Theme.fontFamily
        font.pixelSize: 0.75 * Theme.rem
    }
}
