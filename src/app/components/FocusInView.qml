import QtQuick

// Scrolls `flickable` so that the control inside it that takes the keyboard
// focus (one that knows its focusReason: a button, a card, an input) is in
// view, `margin` pixels clear of the edges where the content allows; other
// items that hold the focus for a while (a list whose item went) are left
// where they are. Declare it anywhere, in one line:
//
//   Flickable { id: list; ...; FocusInView { flickable: list } }
//
// reveal(item) does the same for any item inside the flickable.
QtObject {
    id: keeper
    required property Flickable flickable
    property real margin: 0

    function inside(item: Item): bool {
        for (let i = item; i; i = i.parent) {
            if (i === keeper.flickable.contentItem) return true
        }
        return false
    }

    function reveal(item: Item) {
        const f = keeper.flickable
        if (!item || !inside(item)) return
        const r = item.mapToItem(f.contentItem, 0, 0, item.width, item.height)
        const low = f.originY - f.topMargin
        const high = Math.max(low, f.originY + f.contentHeight + f.bottomMargin - f.height)
        let y = f.contentY
        if (r.y - keeper.margin < y)
            y = r.y - keeper.margin
        else if (r.y + r.height + keeper.margin > y + f.height)
            y = Math.min(r.y - keeper.margin, r.y + r.height + keeper.margin - f.height)
        f.contentY = Math.max(low, Math.min(high, y))
    }

    property Connections following: Connections {
        target: keeper.flickable ? keeper.flickable.Window.window : null
        function onActiveFocusItemChanged() {
            const item = keeper.flickable.Window.activeFocusItem
            if (item && "focusReason" in item) {
                keeper.pending = item
                keeper.later.start()
            }
        }
    }
    // Once the change that moved the focus is done. Null once it is gone.
    property Item pending: null
    property Timer later: Timer {
        interval: 0
        onTriggered: keeper.reveal(keeper.pending)
    }
}
