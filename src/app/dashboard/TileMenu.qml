import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The tile menu, opened by a right click on a tile: reload and the stream
// quality. It sits at the click point, kept 8 px inside the window; a press
// anywhere outside closes it. It is at least 210 px wide, wider when its
// longest item needs it.
//
// Opened from the keyboard (the tile it opened on has the keyboard's focus),
// it takes the focus on its first item: Up, Down, Tab and Shift+Tab go from
// item to item, Home and End to the first and last, Return, Enter or Space
// choose, Escape closes it; the focus then goes back to the tile.
Popup {
    id: popup
    required property RootView tarvo
    // {tileId, x, y, quality}: x and y in window pixels.
    required property var menu

    parent: Overlay.overlay
    x: menu.x
    y: menu.y
    margins: 8
    padding: 0.25 * Theme.rem
    modal: false
    focus: false
    visible: true
    closePolicy: Popup.CloseOnPressOutside
    onClosed: {
        popup.giveBack()
        popup.tarvo.close_tile_menu()
    }

    // The tile it opened on, when the keyboard opened it.
    FocusReturn { id: opener }
    readonly property bool keyboard: opener.item !== null
    Component.onCompleted: {
        const from = popup.parent.Window.activeFocusItem
        if (from instanceof T.Control && from.visualFocus) {
            opener.remember(from)
            popup.moveFocus(0, true)
        }
    }
    function giveBack() {
        if (popup.keyboard) opener.restore([])
    }

    // The items in order, and a move of the focus among them.
    function items() {
        const all = []
        const children = popup.contentItem ? popup.contentItem.children : []
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName.startsWith("m-")) all.push(children[i])
        }
        return all
    }
    // The chosen item's action runs once the focus is back on the tile: it
    // closes the menu, and with it the item that had the focus.
    function choose(action) {
        popup.giveBack()
        action()
    }
    function moveFocus(to: int, forward: bool) {
        const all = popup.items()
        all[(to + all.length) % all.length].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    TabKeys {
        enabled: popup.keyboard && popup.items().some((i) => i.activeFocus)
        onMoved: (forward) => popup.moveFocus(popup.items().findIndex((i) => i.activeFocus) + (forward ? 1 : -1), forward)
    }

    background: Rectangle {
        objectName: "tile-menu"
        implicitWidth: 210
        radius: 0.5 * Theme.rem
        color: Theme.panel
        border.width: 1
        border.color: Theme.line
        Shadow { radius: 0.5 * Theme.rem }
    }

    // No ids in here: they would keep the style from deferring it.
    contentItem: Column {
        Keys.onPressed: (event) => {
            const at = popup.items().findIndex((i) => i.activeFocus)
            switch (event.key) {
            case Qt.Key_Up: popup.moveFocus(at - 1, false); break
            case Qt.Key_Down: popup.moveFocus(at + 1, true); break
            case Qt.Key_Home: popup.moveFocus(0, false); break
            case Qt.Key_End: popup.moveFocus(-1, true); break
            case Qt.Key_Escape: popup.close(); break
            default: return
            }
            event.accepted = true
        }
        width: {
            let w = 210 - 2 * popup.padding
            for (let i = 0; i < children.length; ++i) w = Math.max(w, children[i].implicitWidth)
            return w
        }

        MenuItemRow {
            objectName: "m-refresh"
            iconName: "refresh-cw"
            text: "Recarregar"
            onChosen: popup.choose(() => popup.tarvo.reload_tile(popup.menu.tileId))
        }
        Item {
            width: parent.width
            height: 1 + 0.5 * Theme.rem
            Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: Theme.line }
        }
        TText {
            width: parent.width
            leftPadding: 0.5 * Theme.rem
            rightPadding: 0.5 * Theme.rem
            topPadding: 0.25 * Theme.rem
            bottomPadding: 0.25 * Theme.rem
            text: "QUALIDADE"
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 0.75 * Theme.rem
            font.weight: Font.DemiBold
        }
        MenuItemRow {
            objectName: "m-auto"
            text: "Automática"
            marked: popup.menu.quality === "auto"
            onChosen: popup.choose(() => popup.tarvo.choose_quality(popup.menu.tileId, "auto"))
        }
        MenuItemRow {
            objectName: "m-main"
            text: "Alta (stream principal)"
            marked: popup.menu.quality === "Main"
            onChosen: popup.choose(() => popup.tarvo.choose_quality(popup.menu.tileId, "Main"))
        }
        MenuItemRow {
            objectName: "m-sub"
            text: "Baixa (stream secundário)"
            marked: popup.menu.quality === "Sub"
            onChosen: popup.choose(() => popup.tarvo.choose_quality(popup.menu.tileId, "Sub"))
        }
    }

    component MenuItemRow: ItemButton {
        id: item
        property string iconName
        property bool marked: false
        signal chosen()
        readonly property bool lit: item.pointerOver || item.visualFocus

        width: parent.width
        implicitWidth: row.x + row.implicitWidth + 0.75 * Theme.rem
        implicitHeight: label.implicitHeight + 0.75 * Theme.rem
        ringRadius: back.radius + 2
        onClicked: item.chosen()

        Rectangle {
            id: back
            anchors.fill: parent
            radius: 0.375 * Theme.rem
            color: item.lit ? Theme.accent : "transparent"
        }
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 0.5 * Theme.rem
            spacing: 0.5 * Theme.rem
            Item {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                Icon {
                    anchors.centerIn: parent
                    visible: item.iconName !== "" || item.marked
                    name: item.marked ? "check" : item.iconName
                    size: 14
                    color: item.lit ? Theme.white : Theme.text
                }
            }
            TText {
                id: label
                objectName: item.objectName + "-label"
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                color: item.lit ? Theme.white : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
            }
        }
    }
}
