pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One tile of the wall, placed on the grid from its cells. View mode: the
// live picture, the camera's label, a maximise button shown on hover, the
// tile menu on a right click and maximising on a double click. Edit mode:
// the move surface, the remove button and the resize handle.
//
// Tab reaches the tile and then its buttons; with the focus on the tile the
// maximise button shows as under the pointer. In view mode Return, Enter
// and Space maximise it, and the menu key or Shift+F10 opens its menu.
T.Control {
    id: tile
    required property string tileId
    required property string label
    required property string quality
    required property int cellX
    required property int cellY
    required property int cellW
    required property int cellH

    property RootView tarvo
    property Item area
    property bool editing: false
    property bool dragging: false
    // False while the wall is hidden (a tile is maximised): no picture then.
    property bool live: true

    objectName: "tile-" + tileId
    focusPolicy: Qt.TabFocus
    readonly property bool focusWithin: tile.activeFocus || maxButton.activeFocus || rmButton.activeFocus

    Keys.onPressed: (event) => {
        if (tile.editing || event.isAutoRepeat) return
        const shifted = (event.modifiers & Qt.ShiftModifier) !== 0
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            tile.tarvo.maximize(tile.tileId)
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && shifted)) {
            const p = tile.mapToItem(null, tile.width / 2, tile.height / 2)
            tile.tarvo.open_tile_menu(tile.tileId, p.x, p.y)
        } else {
            return
        }
        event.accepted = true
    }
    x: area.width * cellX / 12
    y: area.height * cellY / 12
    width: area.width * cellW / 12
    height: area.height * cellH / 12

    HoverHandler { id: hover }

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: 2
        clip: true

        // Right button: the tile menu; double click: maximised. Below the
        // picture, which lets through every press that does not pan it.
        MouseArea {
            objectName: "tile-mouse-" + tile.tileId
            anchors.fill: parent
            enabled: !tile.editing
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: (mouse) => {
                if (mouse.button === Qt.RightButton) {
                    const p = mapToItem(null, mouse.x, mouse.y)
                    tile.tarvo.open_tile_menu(tile.tileId, p.x, p.y)
                }
            }
            onDoubleClicked: (mouse) => {
                if (mouse.button === Qt.LeftButton) tile.tarvo.maximize(tile.tileId)
            }
        }

        LiveVideo {
            objectName: "tile-video-" + tile.tileId
            anchors.fill: parent
            tarvo: tile.tarvo
            place: RootView.GridTile
            placeId: tile.tileId
            quality: tile.quality
            active: tile.live
            onDoubleClicked: if (!tile.editing) tile.tarvo.maximize(tile.tileId)
        }
        RoundedFrame {
            anchors.fill: parent
            radius: 0.375 * Theme.rem
            outside: Theme.windowBg
        }

        Rectangle {
            objectName: "tile-label"
            x: 0.5 * Theme.rem
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 0.375 * Theme.rem
            width: Math.min(labelText.implicitWidth, parent.width - Theme.rem)
            height: labelText.implicitHeight
            radius: 0.25 * Theme.rem
            color: Qt.rgba(0, 0, 0, 0.45)
            TText {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                leftPadding: 0.375 * Theme.rem
                rightPadding: 0.375 * Theme.rem
                text: tile.label
                elide: Text.ElideRight
                color: Theme.white
                font.family: Theme.fontFamily
                font.pixelSize: 0.75 * Theme.rem
            }
        }

        // View mode: maximise, shown while the pointer is over the tile or
        // the keyboard is on it.
        Item {
            visible: !tile.editing && (hover.hovered || tile.focusWithin)
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 0.375 * Theme.rem
            anchors.rightMargin: 0.375 * Theme.rem
            width: maxButton.width
            height: maxButton.height
            TButton {
                id: maxButton
                objectName: "max-" + tile.tileId
                variant: "ghost"
                size: "small"
                iconName: "maximize-2"
                tooltip: "Expandir"
                onClicked: tile.tarvo.maximize(tile.tileId)
            }
        }

        // Edit mode: move surface, remove button, resize handle.
        Rectangle {
            objectName: "mover-" + tile.tileId
            visible: tile.editing
            anchors.fill: parent
            radius: 0.375 * Theme.rem
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
            border.width: 1
            border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
            DragHandle {
                anchors.fill: parent
                cursorShape: Qt.ClosedHandCursor
                resize: false
            }
        }
        Item {
            visible: tile.editing
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 0.375 * Theme.rem
            anchors.rightMargin: 0.375 * Theme.rem
            width: rmButton.width
            height: rmButton.height
            TButton {
                id: rmButton
                objectName: "rm-" + tile.tileId
                variant: "danger"
                size: "xsmall"
                iconName: "x"
                onClicked: if (tile.tarvo.removal_allowed()) tile.tarvo.remove_tile(tile.tileId)
            }
        }
        Rectangle {
            objectName: "resize-" + tile.tileId
            visible: tile.editing
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 22
            height: 22
            radius: 0.375 * Theme.rem
            color: Theme.accent
            Icon {
                anchors.centerIn: parent
                name: "move-diagonal-2"
                size: 0.75 * Theme.rem
                color: Theme.white
            }
            DragHandle {
                anchors.fill: parent
                cursorShape: Qt.SizeFDiagCursor
                resize: true
            }
        }

        // The accent border of the tile being dragged, over everything.
        Rectangle {
            anchors.fill: parent
            visible: tile.dragging
            radius: 0.375 * Theme.rem
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
        }
    }

    FocusRing {
        shown: tile.visualFocus
        radius: 0.375 * Theme.rem + 2
    }

    // A handle's mouse: the press starts the drag; moves and the release
    // count only while the pointer is over the grid area.
    component DragHandle: MouseArea {
        property bool resize: false
        acceptedButtons: Qt.LeftButton
        onPressed: (mouse) => {
            tile.area.handleHeld = true
            tile.area.report()
            const p = mapToItem(null, mouse.x, mouse.y)
            tile.tarvo.begin_drag(tile.tileId, p.x, p.y, resize)
        }
        onPositionChanged: (mouse) => {
            const p = mapToItem(null, mouse.x, mouse.y)
            if (tile.area.over(p))
                tile.tarvo.grid_move(p.x, p.y, (mouse.buttons & Qt.LeftButton) !== 0)
        }
        onReleased: (mouse) => {
            tile.area.handleHeld = false
            const p = mapToItem(null, mouse.x, mouse.y)
            if (tile.area.over(p)) tile.tarvo.grid_up()
        }
        onCanceled: tile.area.handleHeld = false
    }
}
