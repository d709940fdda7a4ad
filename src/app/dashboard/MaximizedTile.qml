pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One tile filling the page: a header with the way back, the dashboard's
// name and the camera's, and the picture. A double click or "restore" goes
// back to the wall.
ColumnLayout {
    id: view
    objectName: "maximized"
    required property RootView tarvo
    property string dashName
    // {tileId, cameraId, cameraName, quality}
    property var tile
    spacing: 0

    PageHeader {
        Layout.fillWidth: true
        tarvo: view.tarvo
        titleContent: RowLayout {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 0.5 * Theme.rem
            TButton {
                objectName: "restore"
                variant: "ghost"
                size: "small"
                iconName: "chevron-left"
                tooltip: "Voltar (Esc)"
                onClicked: view.tarvo.restore()
            }
            TText {
                text: view.dashName
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem
                font.weight: Font.DemiBold
            }
            TText {
                objectName: "max-camera"
                Layout.fillWidth: true
                text: "/  " + (view.tile ? view.tile.cameraName : "")
                elide: Text.ElideRight
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem
                font.weight: Font.Normal
            }
        }
    }

    Item {
        objectName: "max"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
        Layout.leftMargin: 0.5 * Theme.rem
        Layout.rightMargin: 0.5 * Theme.rem
        Layout.bottomMargin: 0.5 * Theme.rem

        Item {
            anchors.fill: parent
            clip: true
            MouseArea {
                anchors.fill: parent
                onDoubleClicked: view.tarvo.restore()
            }
            LiveVideo {
                objectName: "max-video"
                anchors.fill: parent
                tarvo: view.tarvo
                place: RootView.MaxTile
                placeId: view.tile ? view.tile.tileId : ""
                quality: view.tile ? view.tile.quality : ""
                onDoubleClicked: view.tarvo.restore()
            }
            RoundedFrame {
                anchors.fill: parent
                radius: 0.375 * Theme.rem
                outside: Theme.windowBg
            }
        }
    }
}
