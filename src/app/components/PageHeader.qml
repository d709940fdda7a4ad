pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Root
import Tarvo.Theme

// The bar at the top of every page: the title on the left, the page's action
// buttons (the children) on the right. With the sidebar hidden it starts
// with the button that brings the sidebar back. Dragging it moves the window.
Item {
    id: header
    required property RootView tarvo
    property string title
    // Title elements in place of the text title: give them
    // `anchors.verticalCenter: parent.verticalCenter; width: parent.width`.
    property alias titleContent: titleSlot.data
    default property alias actions: actionRow.data

    implicitHeight: 52
    height: 52

    DragHandler {
        target: null
        onActiveChanged: if (active) header.Window.window.startSystemMove()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 1.5 * Theme.rem
        anchors.rightMargin: 1.5 * Theme.rem
        spacing: 0.5 * Theme.rem

        // A layout must not hold what a Mounted makes: it sits in a holder.
        Item {
            visible: header.tarvo.sidebarHidden
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Mounted {
                active: header.tarvo.sidebarHidden
                ToggleBtn { objectName: "sidebar-show"; tarvo: header.tarvo }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TText {
                visible: titleSlot.children.length === 0
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: header.title
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem
                font.weight: Font.DemiBold
            }
            Item {
                id: titleSlot
                anchors.fill: parent
            }
        }
        Row {
            id: actionRow
            spacing: 0.5 * Theme.rem
        }
    }
}
