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
                objectName: "nav-cam"
                Layout.fillWidth: true
                iconName: "cctv"
                label: "Câmeras"
                highlighted: sidebar.tarvo.pageKind === RootView.Cameras || sidebar.tarvo.pageKind === RootView.Camera
                onClicked: sidebar.tarvo.go(RootView.Cameras)
            }
            NavItem {
                objectName: "nav-dash"
                Layout.fillWidth: true
                iconName: "layout-dashboard"
                label: "Dashboards"
                highlighted: sidebar.tarvo.pageKind === RootView.Dashboards || sidebar.tarvo.pageKind === RootView.Dashboard
                onClicked: sidebar.tarvo.go(RootView.Dashboards)
            }
            NavItem {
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

        ListView {
            objectName: "recents"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 0.5 * Theme.rem
            Layout.rightMargin: 0.5 * Theme.rem
            clip: true
            spacing: 0.125 * Theme.rem
            boundsBehavior: Flickable.StopAtBounds
            model: sidebar.tarvo.recents
            delegate: RecentRow {
                required property string recentId
                required property string icon
                required property int kind
                required property string targetId
                required name
                required highlighted
                objectName: "recent-" + recentId
                width: ListView.view.width
                iconName: icon
                onClicked: sidebar.tarvo.go(kind, targetId)
            }
        }
    }
}
