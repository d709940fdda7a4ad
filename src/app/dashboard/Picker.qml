pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The camera picker of the wall in edit mode: one row per camera; a click
// adds a tile of that camera. Cameras already on the dashboard are marked
// and can be added again. A full dashboard takes no more tiles.
//
// It takes the keyboard focus as it opens and keeps it while open: Up and
// Down move a highlight over the rows, Return, Enter or Space add the
// highlighted camera, Tab and Shift+Tab stay in it (Escape is the window's
// Back, which closes it). As it closes the focus goes back to the button
// that opened it, or else to `home`.
Rectangle {
    id: picker
    required property RootView tarvo
    property bool full: false
    property string fullText
    // Takes the focus when the button that opened the picker is gone.
    property Item home: null
    // The row the keyboard points at.
    property int current: 0
    // The highlight shows once the keyboard is used: the picker opened
    // from it or an arrow key was pressed.
    property bool keyboard: false

    objectName: "picker-popup"
    width: 280
    height: Math.min(420, rows.height + 2 * 0.25 * Theme.rem + 2)
    radius: 0.5 * Theme.rem
    color: Theme.panel
    border.width: 1
    border.color: Theme.line

    Shadow { radius: picker.radius }

    function isKeyboard(reason: int): bool {
        return reason === Qt.TabFocusReason || reason === Qt.BacktabFocusReason
               || reason === Qt.ShortcutFocusReason
    }

    // The highlight `by` rows further, kept on the list and in view; the
    // first key shows it where it is.
    function move(by: int) {
        const n = rowRepeater.count
        if (n === 0) return
        if (picker.keyboard)
            picker.current = Math.max(0, Math.min(n - 1, picker.current + by))
        picker.keyboard = true
        const row = rowRepeater.itemAt(picker.current)
        if (!row) return
        if (row.y < list.contentY)
            list.contentY = row.y
        else if (row.y + row.height > list.contentY + list.height)
            list.contentY = row.y + row.height - list.height
    }

    // Return, Enter or Space: the highlighted row adds its camera.
    signal pickCurrent()

    FocusReturn { id: opener }

    onVisibleChanged: {
        if (visible) {
            opener.remember(Window.activeFocusItem)
            picker.current = 0
            picker.keyboard = isKeyboard(opener.reason)
            list.contentY = 0
            list.forceActiveFocus(opener.reason)
        } else if (list.activeFocus) {
            giveBackLater.start()
        }
    }
    // Once the page is what the close leaves it: the button that opened
    // the picker may go with the tile it added.
    Timer {
        id: giveBackLater
        interval: 0
        onTriggered: if (!picker.visible && list.activeFocus) opener.restore([picker.home, picker.parent])
    }

    TabKeys {
        enabled: picker.visible
        onMoved: {
            picker.keyboard = true
            list.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    // Keeps clicks and wheel turns on the popup away from the grid below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Flickable {
        id: list
        objectName: "picker"
        anchors.fill: parent
        anchors.margins: 0.25 * Theme.rem + 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: rows.height
        ScrollBar.vertical: ScrollBar {}
        WheelSteps { flickable: list }

        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Up:
                picker.move(-1)
                break
            case Qt.Key_Down:
                picker.move(1)
                break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Space:
                if (!event.isAutoRepeat) picker.pickCurrent()
                break
            default:
                return
            }
            event.accepted = true
        }

        Column {
            id: rows
            width: list.width

            TText {
                objectName: "picker-none"
                visible: picker.tarvo.pickerRows.count === 0
                width: parent.width
                padding: 0.75 * Theme.rem
                text: "Nenhuma câmera cadastrada"
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
            }
            TText {
                objectName: "picker-full"
                visible: picker.full
                width: parent.width
                padding: 0.75 * Theme.rem
                wrapMode: Text.Wrap
                text: picker.fullText
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
            }

            Repeater {
                id: rowRepeater
                model: picker.tarvo.pickerRows
                onCountChanged: picker.current = Math.max(0, Math.min(picker.current, count - 1))
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string cameraId
                    required property string name
                    required property bool onDashboard
                    readonly property bool highlighted: picker.keyboard && list.activeFocus
                                                        && row.index === picker.current
                    objectName: "pick-" + cameraId
                    width: rows.width
                    height: Math.max(rowContent.implicitHeight, 16) + Theme.rem
                    radius: 0.375 * Theme.rem
                    color: (rowMouse.containsMouse || row.highlighted) && !picker.full ? Theme.hovered : "transparent"
                    border.width: row.highlighted ? 1 : 0
                    border.color: Theme.accent
                    opacity: picker.full ? 0.5 : 1.0

                    Row {
                        id: rowContent
                        anchors.verticalCenter: parent.verticalCenter
                        x: 0.75 * Theme.rem
                        width: parent.width - 1.5 * Theme.rem
                        spacing: 0.5 * Theme.rem
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "cctv"
                            color: Theme.accent
                        }
                        TText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: rowContent.width - 16 - rowContent.spacing
                                   - (marker.visible ? marker.implicitWidth + rowContent.spacing : 0)
                            text: row.name
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 0.875 * Theme.rem
                        }
                        TText {
                            id: marker
                            objectName: "pick-mark-" + row.cameraId
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.onDashboard
                            text: "no dashboard"
                            color: Theme.muted
                            font.family: Theme.fontFamily
                            font.pixelSize: 0.75 * Theme.rem
                        }
                    }
                    Connections {
                        target: picker
                        function onPickCurrent() {
                            if (row.index === picker.current) picker.tarvo.pick_camera(row.cameraId)
                        }
                    }
                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: picker.full ? Qt.ArrowCursor : Qt.PointingHandCursor
                        onClicked: picker.tarvo.pick_camera(row.cameraId)
                    }
                }
            }
        }
    }
}
