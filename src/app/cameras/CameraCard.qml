import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One camera of the cameras page: its sub stream live in the picture area
// (a click opens the camera page), the edit and delete buttons while the
// pointer is over the card, then the name and the address chip.
Column {
    id: card
    required property RootView tarvo
    // The camera's row of RootView.cameras.
    required property string cameraId
    required property string name
    required property string host
    required property real channel

    objectName: "card-" + cameraId
    width: 320
    spacing: 0.5 * Theme.rem

    // The card's hover group: the buttons show while the pointer is over it.
    HoverHandler { id: hover }

    MouseArea {
        id: thumb
        objectName: "thumb-" + card.cameraId
        width: parent.width
        height: 180
        clip: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tarvo.go(RootView.Camera, card.cameraId)

        // Presses that do not pan the picture reach the area beneath.
        LiveVideo {
            id: video
            anchors.fill: parent
            tarvo: card.tarvo  // place: the default, a camera card
            placeId: card.cameraId
            onClicked: thumb.clicked(null)
        }

        RoundedFrame {
            anchors.fill: parent
            radius: 0.5 * Theme.rem
            outside: Theme.windowBg
            border.width: 1
            border.color: Theme.line
        }

        Row {
            objectName: "card-actions-" + card.cameraId
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 0.5 * Theme.rem
            anchors.rightMargin: 0.5 * Theme.rem
            spacing: 0.25 * Theme.rem
            visible: hover.hovered

            TButton {
                objectName: "edit-" + card.cameraId
                clickFocus: true
                variant: "ghost"
                size: "small"
                iconName: "pencil"
                tooltip: "Editar"
                onClicked: card.tarvo.open_dialog(card.cameraId)
            }
            TButton {
                objectName: "del-" + card.cameraId
                variant: "ghost"
                size: "small"
                iconName: "trash"
                tooltip: "Remover"
                onClicked: if (card.tarvo.removal_allowed()) card.tarvo.remove_camera(card.cameraId)
            }
        }
    }

    RowLayout {
        width: parent.width
        spacing: 0.5 * Theme.rem

        TText {
            objectName: "card-name-" + card.cameraId
            Layout.fillWidth: true
            text: card.name
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
            font.weight: Font.DemiBold
        }
        Rectangle {
            implicitWidth: chipText.implicitWidth + Theme.rem
            implicitHeight: chipText.implicitHeight + 0.25 * Theme.rem
            radius: 0.375 * Theme.rem
            color: Theme.panel
            TText {
                id: chipText
                objectName: "card-address-" + card.cameraId
                anchors.centerIn: parent
                text: card.host + " · ch " + card.channel
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 0.75 * Theme.rem
            }
        }
    }
}
