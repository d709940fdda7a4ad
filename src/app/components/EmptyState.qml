import QtQuick
import Tarvo.Theme

// A block filling its parent with an icon, a title, a line of text and one
// button (put the button inside as the child).
Item {
    id: block
    property string iconName
    property string title
    property string text
    default property alias button: buttonSlot.data

    anchors.fill: parent

    Column {
        anchors.centerIn: parent
        spacing: 0.5 * Theme.rem

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: block.iconName
            size: 1.875 * Theme.rem
            color: Theme.accent
        }
        TText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: block.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem
            font.weight: Font.DemiBold
        }
        TText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: block.text
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
            bottomPadding: 0.5 * Theme.rem
        }
        Item {
            id: buttonSlot
            anchors.horizontalCenter: parent.horizontalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
