import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Theme

// One of the sidebar's three navigation items.
ItemButton {
    id: item
    property string iconName
    property string label
    property bool highlighted: false
    // The badge's text; no badge when empty.
    property string badge: ""

    readonly property color foreground: highlighted ? Theme.white : Theme.text

    implicitHeight: content.implicitHeight + 2 * 0.375 * Theme.rem
    ringRadius: back.radius + 2

    Rectangle {
        id: back
        anchors.fill: parent
        radius: 0.5 * Theme.rem
        color: item.highlighted ? Theme.accent : item.pointerOver ? Theme.hovered : "transparent"
    }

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
}
