pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The events page: the header "Eventos", then the newest events (at most
// 300 rows, newest first) or, when there are none, the empty state. A click
// on a row opens its camera's page.
ColumnLayout {
    id: page
    required property RootView tarvo
    objectName: "page-events"
    spacing: 0

    PageHeader {
        Layout.fillWidth: true
        tarvo: page.tarvo
        title: "Eventos"
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0

        Mounted {
            active: page.tarvo.eventList.count > 0
            // Only the rows in view (and a little around) are made; the
            // model holds the newest 300. A row that leaves the view is kept
            // for the next one coming in: new events arrive at the top while
            // the oldest shown ones leave at the bottom, many a second.
            //
            // The list holds still while the pointer is on it or it is
            // scrolled away from its top: rows coming in at the head go
            // above the view and the rows in view stay where they are, so a
            // click opens the row that was under the pointer. Rows in view
            // and the one with the keyboard's focus are held: the oldest
            // rows leave only from out of view.
            //
            // The keyboard: Tab stops once at the list, on the event it left
            // (else the first row in view); Up and Down move, Home and End
            // go to the first and last, Page Up and Page Down scroll, Return,
            // Enter and Space open the focused event's camera.
            ListView {
                id: list
                anchors.fill: parent
                objectName: "events"
                clip: true
                reuseItems: true
                // No row is current: otherwise the view keeps a current
                // item, which rows coming in at the head push down, and
                // glides a (blank) highlight after it at 400 px/s, drawing
                // the window again and again for a minute after a flood.
                currentIndex: -1
                highlightFollowsCurrentItem: false
                keyNavigationEnabled: false
                activeFocusOnTab: true
                leftMargin: Theme.rem
                rightMargin: Theme.rem
                bottomMargin: Theme.rem
                spacing: 0.25 * Theme.rem
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                WheelSteps { flickable: list }
                model: page.tarvo.eventList

                readonly property bool holding: pointer.hovered || !list.atYBeginning
                // The event with the keyboard's focus in the list, kept while
                // its row is out of view (and not made).
                property string focusId: ""
                // Set while the list itself moves the focus to a row.
                property bool placing: false
                // A row in view before a change and its place in the view.
                property string anchorId: ""
                property real anchorOffset: 0

                HoverHandler {
                    id: pointer
                }

                // The row made for index `i`, if any. (Qt 6.4 compiles a
                // property read straight off an "as" cast to a wrong read:
                // callers get the row typed from here.)
                function rowAt(i: int): EventRow {
                    return list.itemAtIndex(i) as EventRow
                }

                function indexOf(eventId: string): int {
                    return eventId === "" ? -1 : page.tarvo.eventHold.indexOf(eventId)
                }

                // The row at content height `y`, or in the gap just below it.
                function indexAtY(y: real): int {
                    const x = list.contentX + list.width / 2
                    const i = list.indexAt(x, y)
                    return i >= 0 ? i : list.indexAt(x, y + list.spacing + 1)
                }

                // Before a change of the rows: remembers the first row in
                // view when the list holds still.
                function keepPlace() {
                    if (list.anchorId !== "" || !list.holding) return
                    const i = list.indexAtY(list.contentY)
                    if (i < 0) return
                    const row = list.rowAt(i)
                    if (!row) return
                    list.anchorId = row.eventId
                    list.anchorOffset = row.y - list.contentY
                }

                // After the change: the remembered row back in its place, and
                // the rows held told again.
                function settle() {
                    const i = list.indexOf(list.anchorId)
                    list.anchorId = ""
                    list.forceLayout()
                    if (i >= 0) list.putBack(i)
                    list.holdRows()
                }
                function putBack(i: int) {
                    if (!list.itemAtIndex(i)) list.positionViewAtIndex(i, ListView.Beginning)
                    if (list.itemAtIndex(i)) list.contentY = list.itemAtIndex(i).y - list.anchorOffset
                }

                // Holds the rows up to the last one in view or the focused
                // one, whichever is further down.
                function holdRows() {
                    let last = list.indexAtY(list.contentY + list.height - list.spacing - 1)
                    if (last < 0 && list.count > 0) last = list.count - 1  // past the last row
                    const focused = list.activeFocus ? list.indexOf(list.focusId) : -1
                    page.tarvo.eventHold.rows = Math.max(last, focused) + 1
                }
                onContentYChanged: list.holdRows()
                onHeightChanged: list.holdRows()
                onActiveFocusChanged: {
                    list.holdRows()
                    if (list.activeFocus && list.Window.activeFocusItem === list)
                        list.focusRow(list.enteringAt(), Qt.TabFocusReason)
                }
                Component.onDestruction: page.tarvo.eventHold.rows = 0

                Connections {
                    target: page.tarvo.eventList
                    function onRowsAboutToBeInserted() { list.keepPlace() }
                    function onRowsAboutToBeRemoved() { list.keepPlace() }
                }
                Connections {
                    target: page.tarvo.eventHold
                    function onSettled() { list.settle() }
                }

                // Where the keyboard comes in: the event it left, else the
                // first row in view.
                function enteringAt(): int {
                    const i = list.indexOf(list.focusId)
                    if (i >= 0) return i
                    const first = list.indexAtY(list.contentY)
                    return first >= 0 ? first : 0
                }

                // Gives row `i` the focus with `reason`, brought into view;
                // returns it.
                function focusRow(i: int, reason: int): EventRow {
                    if (list.count === 0) return null
                    i = Math.max(0, Math.min(list.count - 1, i))
                    list.positionViewAtIndex(i, ListView.Contain)
                    const row = list.rowAt(i)
                    if (!row) return null
                    list.placing = true
                    // A row that has the focus already would keep its old
                    // reason: it takes it anew.
                    if (row.activeFocus) list.forceActiveFocus(reason)
                    row.forceActiveFocus(reason)
                    list.placing = false
                    list.focusId = row.eventId
                    return row
                }

                // A row took the focus: one the list gave, or one Tab or
                // Shift+Tab reached on its own (the list is one stop).
                function rowFocused(row: EventRow) {
                    if (list.placing || row.eventId === list.focusId) {
                        list.focusId = row.eventId
                        list.holdRows()
                        return
                    }
                    list.focusRow(list.enteringAt(), Qt.TabFocusReason)
                }

                // The focused event's row made again while the list holds
                // the focus takes it back.
                function reclaim(row: EventRow) {
                    if (row.eventId !== list.focusId || list.Window.activeFocusItem !== list) return
                    list.placing = true
                    row.forceActiveFocus(Qt.TabFocusReason)
                    list.placing = false
                }

                // Tab and Shift+Tab leave the list for what comes after or
                // before it.
                function leave(forward: bool) {
                    let next = list.nextItemInFocusChain(forward)
                    let n = 0
                    while (next && next !== list && list.holds(next) && n < 1000) {
                        next = next.nextItemInFocusChain(forward)
                        ++n
                    }
                    if (next && next !== list && !list.holds(next))
                        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                }

                // Whether `item` is the list or inside it.
                function holds(item: Item): bool {
                    let p = item
                    while (p && p !== list) p = p.parent
                    return p === list
                }

                function scrollBy(dy: real) {
                    const top = list.originY - list.topMargin
                    const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
                    list.contentY = Math.max(top, Math.min(bottom, list.contentY + dy))
                }

                Keys.onPressed: (event) => {
                    const at = list.indexOf(list.focusId)
                    switch (event.key) {
                    case Qt.Key_Up:
                        list.focusRow(at < 0 ? list.enteringAt() : at - 1, Qt.BacktabFocusReason)
                        break
                    case Qt.Key_Down:
                        list.focusRow(at < 0 ? list.enteringAt() : at + 1, Qt.TabFocusReason)
                        break
                    case Qt.Key_Home:
                        list.positionViewAtBeginning()
                        list.focusRow(0, Qt.BacktabFocusReason)
                        break
                    case Qt.Key_End:
                        list.positionViewAtEnd()
                        list.focusRow(list.count - 1, Qt.TabFocusReason)
                        break
                    case Qt.Key_PageUp:
                        list.scrollBy(-list.height)
                        break
                    case Qt.Key_PageDown:
                        list.scrollBy(list.height)
                        break
                    case Qt.Key_Return:
                    case Qt.Key_Enter:
                    case Qt.Key_Space: {
                        // The focused row is out of view: brought back, it opens.
                        const row = list.focusRow(at < 0 ? list.enteringAt() : at, Qt.TabFocusReason)
                        if (row && !event.isAutoRepeat) row.clicked()
                        break
                    }
                    default:
                        return
                    }
                    event.accepted = true
                }

                delegate: EventRow {
                    id: eventRow
                    width: list.width - list.leftMargin - list.rightMargin
                    onClicked: page.tarvo.go(RootView.Camera, cameraId)
                    onActiveFocusChanged: if (activeFocus) list.rowFocused(eventRow)
                    // A row leaving the view leaves the focus with the list,
                    // which keeps its event (focusId) until it is back.
                    ListView.onPooled: if (eventRow.activeFocus) list.forceActiveFocus(Qt.OtherFocusReason)
                    ListView.onReused: list.reclaim(eventRow)
                    Component.onCompleted: list.reclaim(eventRow)
                    Keys.onTabPressed: list.leave(true)
                    Keys.onBacktabPressed: list.leave(false)
                }
            }
        }

        Mounted {
            active: page.tarvo.eventList.count === 0
            Item {
                objectName: "events-empty"
                anchors.fill: parent

                Column {
                    anchors.centerIn: parent
                    spacing: 0.5 * Theme.rem

                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "bell"
                        size: 1.5 * Theme.rem
                        color: Theme.muted
                    }
                    TText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Nenhum evento ainda"
                        color: Theme.muted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.rem
                    }
                    TText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Movimento e detecções das câmeras Intelbras aparecem aqui."
                        color: Theme.muted
                        font.family: Theme.fontFamily
                        font.pixelSize: 0.75 * Theme.rem
                    }
                }
            }
        }
    }
}
