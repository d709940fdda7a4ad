pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Tarvo.Cameras
import Tarvo.Components
import Tarvo.Dashboard
import Tarvo.Dialog
import Tarvo.Events
import Tarvo.Root
import Tarvo.Theme

// The window and the root element: sidebar, main area with the current page,
// and the overlay that hosts the camera dialog.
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
        // The desktop's quit key (Ctrl+Q) takes the close button's way out,
        // which writes a pending save; it acts wherever the focus is.
        Shortcut {
            objectName: "action-quit"
            // The linter of Qt 6.4 does not resolve QtQuick's StandardKey (a
            // value type's enum) and takes it for an unknown name.
            sequences: [StandardKey.Quit] // qmllint disable unqualified
            onActivated: window.close()
        }

        RowLayout {
            anchors.fill: parent
            spacing: 0

            // A layout must not hold what a Mounted makes: it sits in a holder.
            Item {
                visible: !window.tarvo.sidebarHidden
                Layout.preferredWidth: 220
                Layout.fillHeight: true
                Mounted {
                    active: !window.tarvo.sidebarHidden
                    Sidebar { anchors.fill: parent; tarvo: window.tarvo }
                }
            }

            Item {
                id: mainArea
                objectName: "main"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                clip: true

                Mounted {
                    active: window.tarvo.pageKind === RootView.Cameras
                    CamerasPage { anchors.fill: parent; tarvo: window.tarvo }
                }
                Mounted {
                    active: window.tarvo.pageKind === RootView.Camera
                    CameraPage { anchors.fill: parent; tarvo: window.tarvo }
                }
                Mounted {
                    active: window.tarvo.pageKind === RootView.Dashboards
                    DashboardsPage { anchors.fill: parent; tarvo: window.tarvo }
                }
                Mounted {
                    active: window.tarvo.pageKind === RootView.Dashboard
                    DashboardPage { anchors.fill: parent; tarvo: window.tarvo }
                }
                Mounted {
                    active: window.tarvo.pageKind === RootView.Events
                    EventsPage { anchors.fill: parent; tarvo: window.tarvo }
                }
            }
        }

        // Dims the whole window behind the camera dialog while one is open. A
        // click on the dimmed part closes the dialog, unless it is the second
        // click of the double click that opened it; clicks on the dialog stop
        // at its wrapper.
        Rectangle {
            id: overlay
            objectName: "overlay"
            anchors.fill: parent
            visible: window.tarvo.dialog !== null
            color: Theme.backdrop

            MouseArea {
                id: backdrop
                // Its press came as the dialog opened.
                property bool opening: false
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: backdrop.opening = window.tarvo.dialog_opening()
                onClicked: if (!backdrop.opening) window.tarvo.close_dialog()
                onWheel: (wheel) => wheel.accepted = true
            }

            Item {
                id: dialogWrap
                objectName: "dialog-wrap"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 48
                width: cards.count > 0 ? cards.itemAt(0).width : 0
                height: cards.count > 0 ? cards.itemAt(0).height : 0

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onWheel: (wheel) => wheel.accepted = true
                }
                // One card per open dialog: a new dialog gets a new card, and a
                // closed one takes its card with it.
                Repeater {
                    id: cards
                    model: window.tarvo.dialog ? [window.tarvo.dialog] : []
                    CameraDialog {
                        required property var modelData
                        dialog: modelData
                        // As far down as the window goes, keeping the
                        // same margin at the bottom as at the top.
                        maxHeight: overlay.height - 2 * dialogWrap.y
                    }
                }
            }
        }
    }


    // The control that opened the camera dialog gets the focus back as it
    // closes; when that control is gone (the save showed another page) or
    // hidden, the first control of the page takes it.
    FocusReturn { id: dialogOpener }
    property bool dialogShown: false

    // The first control of the page that Tab reaches, else the page itself.
    function firstStop(): Item {
        const next = mainArea.nextItemInFocusChain(true)
        for (let i = next; i; i = i.parent) {
            if (i === mainArea) return next
        }
        return mainArea
    }

    Connections {
        target: window.tarvo
        function onFocusRequested() { root.forceActiveFocus() }
        function onDialogChanged() {
            const shown = window.tarvo.dialog !== null
            if (shown && !window.dialogShown) {
                dialogOpener.remember(window.activeFocusItem)
            } else if (!shown && window.dialogShown) {
                giveBackLater.start()
            }
            window.dialogShown = shown
        }
    }
    // Once the page is what the close leaves it.
    Timer {
        id: giveBackLater
        interval: 0
        onTriggered: dialogOpener.restore([window.firstStop()])
    }
    Component.onCompleted: root.forceActiveFocus()
}
