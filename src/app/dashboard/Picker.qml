pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The camera picker of the wall in edit mode: one row per camera; a click
// adds a tile of that camera. Cameras already on the dashboard are marked
// and can be added again. A full dashboard takes no more tiles.
Rectangle {
    id: picker
    required property RootView tarvo
    property bool full: false
    property string fullText

    objectName: "picker-popup"
    width: 280
    height: Math.min(420, rows.height + 2 * 0.25 * Theme.rem + 2)
    radius: 0.5 * Theme.rem
    color: Theme.panel
    border.width: 1
    border.color: Theme.line

    Shadow { radius: picker.radius }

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
                model: picker.tarvo.pickerRows
                delegate: Rectangle {
                    id: row
                    required property string cameraId
                    required property string name
                    required property bool onDashboard
                    objectName: "pick-" + cameraId
                    width: rows.width
                    height: Math.max(rowContent.implicitHeight, 16) + Theme.rem
                    radius: 0.375 * Theme.rem
                    color: rowMouse.containsMouse && !picker.full ? Theme.hovered : "transparent"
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
