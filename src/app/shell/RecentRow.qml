import QtQuick
import QtQuick.Layouts
import Tarvo.Theme

// A recently opened camera or dashboard in the sidebar.
Rectangle {
    id: row
    property string iconName
    property string name
    property bool highlighted: false
    signal clicked()

    readonly property bool hovered: mouse.containsMouse

    implicitHeight: content.implicitHeight + 2 * 0.25 * Theme.rem
    radius: 0.375 * Theme.rem
    color: hovered ? Theme.hovered : highlighted ? Theme.panel : "transparent"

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
            color: row.hovered || row.highlighted ? Theme.text : Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
