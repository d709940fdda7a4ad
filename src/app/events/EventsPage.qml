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
                leftMargin: Theme.rem
                rightMargin: Theme.rem
                bottomMargin: Theme.rem
                spacing: 0.25 * Theme.rem
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: page.tarvo.eventList
                delegate: EventRow {
                    width: list.width - list.leftMargin - list.rightMargin
                    onClicked: page.tarvo.go(RootView.Camera, cameraId)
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
