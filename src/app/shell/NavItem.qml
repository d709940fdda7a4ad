import QtQuick
import QtQuick.Layouts
import Tarvo.Theme

// One of the sidebar's three navigation items.
Rectangle {
    id: item
    property string iconName
    property string label
    property bool highlighted: false
    // The badge's text; no badge when empty.
    property string badge: ""
    signal clicked()

    readonly property bool hovered: mouse.containsMouse
    readonly property color foreground: highlighted ? Theme.white : Theme.text

    implicitHeight: content.implicitHeight + 2 * 0.375 * Theme.rem
    radius: 0.5 * Theme.rem
    color: highlighted ? Theme.accent : hovered ? Theme.hovered : "transparent"

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 0.75 * Theme.rem
        anchors.rightMargin: 0.75 * Theme.rem
        spacing: 0.625 * Theme.rem

        Icon { name: item.iconName; size: 16; color: item.foreground }
        TText {
            Layout.fillWidth: true
            text: item.label
            color: item.foreground
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
            font.weight: Font.Medium
        }
        Rectangle {
            objectName: item.objectName + "-badge"
            visible: item.badge !== ""
            implicitWidth: badgeText.implicitWidth + 2 * 0.375 * Theme.rem
            implicitHeight: badgeText.implicitHeight
            radius: height / 2
            color: Theme.failure
            TText {
                id: badgeText
                objectName: item.objectName + "-badge-text"
                anchors.centerIn: parent
                text: item.badge
                color: Theme.white
                font.family: Theme.fontFamily
                font.pixelSize: 0.75 * Theme.rem
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
