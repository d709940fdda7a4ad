pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One dashboard: the header with the view-mode or edit-mode actions and the
// wall of tiles on a 12 x 12 grid, with the picker and the tile menu on top;
// or one tile maximised; or "Dashboard não encontrado".
Item {
    id: page
    objectName: "page-dashboard"
    required property RootView tarvo
    readonly property var wall: tarvo.wall
    readonly property bool found: wall.found
    readonly property bool editing: wall.editing
    readonly property bool maximizedShown: found && wall.maximized.tileId !== undefined

    TText {
        objectName: "dashboard-not-found"
        visible: !page.found
        x: 1.5 * Theme.rem
        y: 1.5 * Theme.rem
        text: "Dashboard não encontrado"
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem
    }

    Mounted {
        active: page.maximizedShown
        MaximizedTile {
            anchors.fill: parent
            tarvo: page.tarvo
            dashName: page.wall.name
            tile: page.wall.maximized
        }
    }

    ColumnLayout {
        id: wallView
        objectName: "wall"
        visible: page.found && !page.maximizedShown
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            tarvo: page.tarvo
            titleContent: RowLayout {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 0.5 * Theme.rem
                // A layout must not hold what a Mounted makes: it sits in
                // a holder of its own.
                Item {
                    visible: page.editing && page.wall.renaming
                    Layout.preferredWidth: 260
                    implicitHeight: childrenRect.height
                    Mounted {
                        active: page.editing && page.wall.renaming
                        TInput {
                            objectName: "dash-name"
                            width: 260
                            font.pixelSize: Theme.rem
                            font.weight: Font.DemiBold
                            // The input owns its text from here on; every edit
                            // renames the dashboard as typed.
                            Component.onCompleted: text = page.wall.renameText
                            onTextEdited: page.tarvo.rename_dashboard(text)
                        }
                    }
                }
                TText {
                    objectName: "dash-title"
                    visible: !(page.editing && page.wall.renaming)
                    Layout.fillWidth: true
                    text: page.found ? page.wall.name : ""
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true; visible: page.editing }
            }

            TButton {
                objectName: "fav"
                visible: !page.editing
                variant: "ghost"
                size: "small"
                iconName: "star"
                foreground: page.wall.favorite ? Theme.star : Theme.text
                tooltip: page.wall.favorite ? "Remover dos favoritos" : "Favoritar"
                onClicked: page.tarvo.toggle_favorite()
            }
            TButton {
                objectName: "edit"
                visible: !page.editing
                size: "small"
                iconName: "pencil"
                text: "Editar"
                onClicked: page.tarvo.start_edit()
            }
            TButton {
                id: pickButton
                objectName: "pick"
                clickFocus: true
                visible: page.editing
                size: "small"
                iconName: "plus"
                text: "Câmera"
                onClicked: page.tarvo.toggle_picker()
            }
            TButton {
                objectName: "auto"
                visible: page.editing
                variant: "ghost"
                size: "small"
                iconName: "layout-grid"
                tooltip: "Organizar automaticamente"
                onClicked: page.tarvo.arrange()
            }
            TButton {
                objectName: "del-dash"
                visible: page.editing
                variant: "ghost"
                size: "small"
                iconName: "trash"
                tooltip: "Excluir dashboard"
                onClicked: if (page.tarvo.removal_allowed()) page.tarvo.delete_dashboard(page.wall.dashId)
            }
            TButton {
                objectName: "done"
                visible: page.editing
                variant: "primary"
                size: "small"
                text: "Concluir"
                onClicked: page.tarvo.finish_edit()
            }
        }

        Item {
            id: grid
            objectName: "grid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.leftMargin: 0.5 * Theme.rem
            Layout.rightMargin: 0.5 * Theme.rem
            Layout.bottomMargin: 0.5 * Theme.rem

            // True while a tile handle holds the mouse (its button is down).
            property bool handleHeld: false

            // Tells the root view where the grid is, in window pixels.
            function report() {
                const p = grid.mapToItem(null, 0, 0)
                page.tarvo.set_grid_bounds(p.x, p.y, grid.width, grid.height)
            }
            // Whether a window point lies over the grid area.
            function over(p) {
                const l = grid.mapFromItem(null, p.x, p.y)
                return l.x >= 0 && l.y >= 0 && l.x < grid.width && l.y < grid.height
            }
            onWidthChanged: report()
            onHeightChanged: report()
            Component.onCompleted: report()

            // Guide lines at 1/12 .. 11/12, edit mode only.
            Repeater {
                model: page.editing ? 11 : 0
                Rectangle {
                    required property int index
                    objectName: "guide-v"
                    x: Math.round(grid.width * (index + 1) / 12)
                    width: 1
                    height: grid.height
                    color: Qt.rgba(0x38 / 255, 0x38 / 255, 0x3C / 255, 0.5)
                }
            }
            Repeater {
                model: page.editing ? 11 : 0
                Rectangle {
                    required property int index
                    objectName: "guide-h"
                    y: Math.round(grid.height * (index + 1) / 12)
                    height: 1
                    width: grid.width
                    color: Qt.rgba(0x38 / 255, 0x38 / 255, 0x3C / 255, 0.5)
                }
            }

            Repeater {
                model: page.tarvo.wallTiles
                Tile {
                    tarvo: page.tarvo
                    area: grid
                    editing: page.editing
                    live: wallView.visible
                    dragging: page.wall.dragTile === tileId
                }
            }

            Column {
                objectName: "wall-empty"
                visible: page.found && page.wall.tileCount === 0
                anchors.centerIn: parent
                spacing: 0.75 * Theme.rem
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "layout-dashboard"
                    size: 1.5 * Theme.rem
                    color: Theme.muted
                }
                TText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Dashboard vazio"
                    color: Theme.muted
                    font.family: Theme.fontFamily
                    font.pixelSize: 0.875 * Theme.rem
                }
                TButton {
                    objectName: "empty-add"
                    clickFocus: true
                    anchors.horizontalCenter: parent.horizontalCenter
                    variant: "primary"
                    size: "small"
                    iconName: "plus"
                    text: "Adicionar câmera"
                    onClicked: page.tarvo.empty_add()
                }
            }

            // After the button went up outside the grid, the drag is still
            // recorded; the first move over the grid without the button
            // ends it, unsaved.
            MouseArea {
                objectName: "drag-catcher"
                anchors.fill: parent
                visible: page.wall.dragTile !== "" && !grid.handleHeld
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                function moved(x, y, buttons) {
                    const p = mapToItem(null, x, y)
                    page.tarvo.grid_move(p.x, p.y, (buttons & Qt.LeftButton) !== 0)
                }
                // Outside the binding that just showed this area.
                onEntered: {
                    const x = mouseX, y = mouseY
                    Qt.callLater(() => moved(x, y, Qt.NoButton))
                }
                onPositionChanged: (mouse) => moved(mouse.x, mouse.y, mouse.buttons)
            }
        }
    }

    Picker {
        visible: page.found && !page.maximizedShown && page.wall.picker
        anchors.top: parent.top
        anchors.topMargin: 48
        anchors.right: parent.right
        anchors.rightMargin: 24
        tarvo: page.tarvo
        full: page.wall.full
        fullText: page.wall.fullText
        home: pickButton
    }

    Mounted {
        active: page.found && !page.maximizedShown && page.wall.menu.tileId !== undefined
        // A Popup is no Item: the holder makes it one, and the menu places
        // itself on the window's overlay.
        Item {
            TileMenu {
                tarvo: page.tarvo
                menu: page.wall.menu
            }
        }
    }
}
