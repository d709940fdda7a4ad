pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The left column: hide button, the three pages, and the recent cameras and
// dashboards.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    required property RootView tarvo

    color: Theme.well

    // The items Up, Down, Home and End walk, in order: the pages, then the
    // recent rows.
    function items() {
        const all = [navCam, navDash, navEv]
        for (let i = 0; i < recents.count; ++i) {
            const row = recents.itemAt(i)
            if (row) all.push(row)
        }
        return all
    }

    // Keys on an item of the list move the focus to another one, with a
    // reason that shows the ring.
    Keys.onPressed: (event) => {
        const all = sidebar.items()
        const at = all.indexOf(sidebar.Window.activeFocusItem)
        if (at < 0) return
        let to
        switch (event.key) {
        case Qt.Key_Up: to = Math.max(0, at - 1); break
        case Qt.Key_Down: to = Math.min(all.length - 1, at + 1); break
        case Qt.Key_Home: to = 0; break
        case Qt.Key_End: to = all.length - 1; break
        default: return
        }
        event.accepted = true
        all[to].forceActiveFocus(to < at ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.line
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: 1
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            DragHandler {
                target: null
                onActiveChanged: if (active) sidebar.Window.window.startSystemMove()
            }
            ToggleBtn {
                objectName: "sidebar-hide"
                tarvo: sidebar.tarvo
                anchors.right: parent.right
                anchors.rightMargin: 0.5 * Theme.rem
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 0.5 * Theme.rem
            Layout.rightMargin: 0.5 * Theme.rem
            spacing: 0.25 * Theme.rem

            NavItem {
                id: navCam
                objectName: "nav-cam"
                Layout.fillWidth: true
                iconName: "cctv"
                label: "Câmeras"
                highlighted: sidebar.tarvo.pageKind === RootView.Cameras || sidebar.tarvo.pageKind === RootView.Camera
                onClicked: sidebar.tarvo.go(RootView.Cameras)
            }
            NavItem {
                id: navDash
                objectName: "nav-dash"
                Layout.fillWidth: true
                iconName: "layout-dashboard"
                label: "Dashboards"
                highlighted: sidebar.tarvo.pageKind === RootView.Dashboards || sidebar.tarvo.pageKind === RootView.Dashboard
                onClicked: sidebar.tarvo.go(RootView.Dashboards)
            }
            NavItem {
                id: navEv
                objectName: "nav-ev"
                Layout.fillWidth: true
                iconName: "bell"
                label: "Eventos"
                highlighted: sidebar.tarvo.pageKind === RootView.Events
                badge: sidebar.tarvo.unread > 0 ? sidebar.tarvo.unreadText : ""
                onClicked: sidebar.tarvo.go(RootView.Events)
            }
        }

        TText {
            objectName: "recents-label"
            visible: sidebar.tarvo.recents.count > 0
            text: "Recentes"
            topPadding: 1.5 * Theme.rem
            leftPadding: 1.25 * Theme.rem
            rightPadding: 1.25 * Theme.rem
            bottomPadding: 0.25 * Theme.rem
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 0.75 * Theme.rem
            font.weight: Font.DemiBold
        }

        // Tall enough for the rows' focus rings, which stand 2 px out.
        Flickable {
            id: recentList
            objectName: "recents"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: -2
            clip: true
            contentWidth: width
            contentHeight: recentRows.height + 4
            boundsBehavior: Flickable.StopAtBounds
            WheelSteps { flickable: recentList }
            FocusInView { flickable: recentList; margin: 2 }

            // A Repeater keeps its rows in the model's order among their
            // siblings, which Tab follows, as the rows move.
            Column {
                id: recentRows
                x: 0.5 * Theme.rem
                y: 2
                width: recentList.width - Theme.rem
                spacing: 0.125 * Theme.rem
                Repeater {
                    id: recents
                    model: sidebar.tarvo.recents
                    RecentRow {
                        required property string recentId
                        // "icon" would clash with the button's own.
                        required property var model
                        required property int kind
                        required property string targetId
                        required name
                        required highlighted
                        objectName: "recent-" + recentId
                        width: recentRows.width
                        iconName: model.icon
                        onClicked: sidebar.tarvo.go(kind, targetId)
                    }
                }
            }
        }
    }
}
