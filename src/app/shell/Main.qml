import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Tarvo.Cameras
import Tarvo.Components
import Tarvo.Dashboard
import Tarvo.Root
import Tarvo.Theme

// The window and the root element: sidebar, main area with the current page,
// and the overlay that will host the camera dialog.
Window {
    id: window
    required property RootView tarvo

    // Size, limits and title: app::show_window.
    color: Theme.windowBg

    FocusScope {
        id: root
        objectName: "root"
        anchors.fill: parent
        focus: true

        // The two actions act only while the keyboard focus is inside the root.
        Shortcut {
            objectName: "action-back"
            sequences: ["Escape"]
            enabled: root.activeFocus
            onActivated: window.tarvo.back()
        }
        Shortcut {
            objectName: "action-toggle-sidebar"
            sequences: ["Ctrl+Meta+S", "Ctrl+\\"]
            enabled: root.activeFocus
            onActivated: window.tarvo.toggle_sidebar()
        }

        RowLayout {
            anchors.fill: parent
            spacing: 0

            Loader {
                id: sidebarSlot
                active: !window.tarvo.sidebarHidden
                visible: active
                Layout.preferredWidth: 220
                Layout.fillHeight: true
                sourceComponent: Sidebar { tarvo: window.tarvo }
            }

            Item {
                id: mainArea
                objectName: "main"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                clip: true

                Loader {
                    id: pageSlot
                    anchors.fill: parent
                    sourceComponent: {
                        switch (window.tarvo.pageKind) {
                        case RootView.Cameras: return camerasPage
                        case RootView.Camera: return cameraPage
                        case RootView.Dashboards: return dashboardsPage
                        case RootView.Dashboard: return dashboardPage
                        default: return eventsPage
                        }
                    }
                }
            }
        }

        // Dims the window behind the camera dialog; shown while a dialog is open.
        Rectangle {
            id: overlay
            objectName: "overlay"
            anchors.fill: parent
            visible: false
            color: Theme.backdrop
        }
    }

    Component { id: camerasPage; CamerasPage { tarvo: window.tarvo } }
    Component { id: cameraPage; CameraPage { tarvo: window.tarvo } }
    Component { id: dashboardsPage; DashboardsPage { tarvo: window.tarvo } }
    Component { id: dashboardPage; DashboardPage { tarvo: window.tarvo } }
    Component {
        id: eventsPage
        PlaceholderPage { objectName: "page-events"; tarvo: window.tarvo; title: "Eventos" }
    }

    Connections {
        target: window.tarvo
        function onFocusRequested() { root.forceActiveFocus() }
    }
    Component.onCompleted: root.forceActiveFocus()
}
