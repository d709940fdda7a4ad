import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Theme

// A recently opened camera or dashboard in the sidebar.
ItemButton {
    id: row
    property string iconName
    property string name
    property bool highlighted: false

    implicitHeight: content.implicitHeight + 2 * 0.25 * Theme.rem
    ringRadius: back.radius + 2

    Rectangle {
        id: back
        anchors.fill: parent
        radius: 0.375 * Theme.rem
        color: row.pointerOver ? Theme.hovered : row.highlighted ? Theme.panel : "transparent"
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 0.75 * Theme.rem
        anchors.rightMargin: 0.75 * Theme.rem
        spacing: 0.5 * Theme.rem

        Icon { name: row.iconName; size: 14; color: Theme.accent }
        TText {
            objectName: row.objectName + "-name"
            Layout.fillWidth: true
            text: row.name
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.pointerOver || row.highlighted ? Theme.text : Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
        }
    }
}
