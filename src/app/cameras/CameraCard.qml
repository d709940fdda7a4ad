import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One camera of the cameras page: its sub stream live in the picture area
// (a click opens the camera page), the edit and delete buttons while the
// pointer is over the card or the keyboard is on it, then the name and the
// address chip. The keyboard reaches the card when it is a `tabStop`; with
// the focus it shows its ring, Tab goes on to its buttons (Shift+Tab back),
// and Return, Enter or Space open the camera as a click on the picture does.
T.Control {
    id: card
    required property RootView tarvo
    // The camera's row of RootView.cameras.
    required property string cameraId
    required property string name
    required property string host
    required property real channel
    // The caption's height (name and address chip), the same on every card.
    property real captionHeight: 20
    // Whether Tab stops at this card.
    property bool tabStop: true
    // Whether the picture plays: the card is in sight.
    property bool live: true
    // The focus is on the card, or came from the keyboard to one of its
    // buttons: the buttons show and Tab reaches them.
    readonly property bool keyboardInside: activeFocus || edit.visualFocus || del.visualFocus

    objectName: "card-" + cameraId
    width: 320
    height: column.implicitHeight
    // Qt refuses to take Tab away from the item with the focus.
    focusPolicy: tabStop || activeFocus ? Qt.TabFocus : Qt.NoFocus

    function open() {
        card.tarvo.go(RootView.Camera, card.cameraId)
    }
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()

    // The card's hover group: the buttons show while the pointer is over it.
    HoverHandler { id: hover }

    Column {
        id: column
        width: parent.width
        spacing: 0.5 * Theme.rem

        MouseArea {
            id: thumb
            objectName: "thumb-" + card.cameraId
            width: parent.width
            height: 180
            clip: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.open()

            // Presses that do not pan the picture reach the area beneath.
            LiveVideo {
                anchors.fill: parent
                tarvo: card.tarvo  // place: the default, a camera card
                placeId: card.cameraId
                active: card.live
                onClicked: card.open()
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
                visible: hover.hovered || card.keyboardInside

                TButton {
                    id: edit
                    objectName: "edit-" + card.cameraId
                    clickFocus: true
                    focusPolicy: card.keyboardInside ? Qt.StrongFocus : Qt.ClickFocus
                    variant: "ghost"
                    size: "small"
                    iconName: "pencil"
                    tooltip: "Editar"
                    onClicked: card.tarvo.open_dialog(card.cameraId)
                }
                TButton {
                    id: del
                    objectName: "del-" + card.cameraId
                    focusPolicy: card.keyboardInside ? Qt.TabFocus : Qt.NoFocus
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
            height: card.captionHeight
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

    FocusRing { shown: card.visualFocus }
}
