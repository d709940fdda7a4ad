import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarvo.Components
import Tarvo.Theme

// One row of the events page: the snapshot (or a bell), the event's label
// and camera, and its local time on the right. A click, Return, Enter or
// Space (with the keyboard's focus on the row) emit clicked(). The row takes
// the focus only from the keyboard and then shows its ring.
T.AbstractButton {
    id: row
    required property string eventId
    required property string label
    required property string cameraId
    required property string cameraName
    required property string time
    required property string thumb
    // The row's background.
    readonly property color color: row.hovered ? Theme.panel : "transparent"

    objectName: "ev-" + eventId
    implicitHeight: content.implicitHeight + Theme.rem
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    background: Rectangle {
        radius: 0.5 * Theme.rem
        color: row.color
    }

    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        shown: row.visualFocus
        radius: 0.5 * Theme.rem + 2
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 0.5 * Theme.rem
        spacing: Theme.rem

        Rectangle {
            id: thumbBox
            objectName: "ev-thumb"
            Layout.preferredWidth: 160
            Layout.preferredHeight: 90
            Layout.minimumWidth: 160
            radius: 0.375 * Theme.rem
            color: "transparent"
            clip: true

            DevicePicture {
                objectName: "ev-picture"
                anchors.fill: parent
                visible: row.thumb !== ""
                source: row.thumb
                largestSide: thumbBox.Layout.preferredWidth
            }
            RoundedFrame {
                anchors.fill: parent
                visible: row.thumb !== ""
                radius: 0.375 * Theme.rem
                outside: row.color.a > 0 ? row.color : Theme.windowBg
            }
            Icon {
                objectName: "ev-bell"
                anchors.centerIn: parent
                visible: row.thumb === ""
                name: "bell"
                color: Theme.muted
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0.25 * Theme.rem

            TText {
                objectName: "ev-label"
                Layout.fillWidth: true
                text: row.label
                color: Theme.text
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
                font.weight: Font.DemiBold
            }
            TText {
                objectName: "ev-camera"
                Layout.fillWidth: true
                text: row.cameraName
                color: Theme.muted
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
            }
        }

        TText {
            objectName: "ev-time"
            text: row.time
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 0.875 * Theme.rem
        }
    }

}
