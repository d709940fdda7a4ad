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
    // A ready title element replaces the text title when set.
    property Component titleComponent: null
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

        Loader {
            active: header.tarvo.sidebarHidden
            visible: active
            sourceComponent: ToggleBtn { objectName: "sidebar-show"; tarvo: header.tarvo }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TText {
                visible: header.titleComponent === null
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: header.title
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem
                font.weight: Font.DemiBold
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                sourceComponent: header.titleComponent
            }
        }
        Row {
            id: actionRow
            spacing: 0.5 * Theme.rem
        }
    }
}
