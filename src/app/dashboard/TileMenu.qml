import QtQuick
import QtQuick.Controls
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The tile menu, opened by a right click on a tile: reload and the stream
// quality. It sits at the click point, kept 8 px inside the window; a press
// anywhere outside closes it. It is at least 210 px wide, wider when its
// longest item needs it.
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
    onClosed: popup.tarvo.close_tile_menu()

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
        width: {
            let w = 210 - 2 * popup.padding
            for (let i = 0; i < children.length; ++i) w = Math.max(w, children[i].implicitWidth)
            return w
        }

        MenuItemRow {
            objectName: "m-refresh"
            iconName: "refresh-cw"
            text: "Recarregar"
            onChosen: popup.tarvo.reload_tile(popup.menu.tileId)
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
            onChosen: popup.tarvo.choose_quality(popup.menu.tileId, "auto")
        }
        MenuItemRow {
            objectName: "m-main"
            text: "Alta (stream principal)"
            marked: popup.menu.quality === "Main"
            onChosen: popup.tarvo.choose_quality(popup.menu.tileId, "Main")
        }
        MenuItemRow {
            objectName: "m-sub"
            text: "Baixa (stream secundário)"
            marked: popup.menu.quality === "Sub"
            onChosen: popup.tarvo.choose_quality(popup.menu.tileId, "Sub")
        }
    }

    component MenuItemRow: Rectangle {
        id: item
        property string iconName
        property string text
        property bool marked: false
        signal chosen()

        width: parent.width
        implicitWidth: row.x + row.implicitWidth + 0.75 * Theme.rem
        height: label.implicitHeight + 0.75 * Theme.rem
        radius: 0.375 * Theme.rem
        color: mouse.containsMouse ? Theme.accent : "transparent"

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
                    color: mouse.containsMouse ? Theme.white : Theme.text
                }
            }
            TText {
                id: label
                objectName: item.objectName + "-label"
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                color: mouse.containsMouse ? Theme.white : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: item.chosen()
        }
    }
}
