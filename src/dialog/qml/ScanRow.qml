import QtQuick
import QtQuick.Layouts
import Tarvo.Theme

// One device of the scan list: tick box, vendor and model over the probes
// that heard it, the "adicionada" badge for a stored host, and the address.
// A delegate of the dialog's rows model; drawn faded while disabled. With
// the keyboard focus it shows a ring, and Space or Enter acts as a click.
Rectangle {
    id: row
    required property string ip
    required property string title
    required property string detail
    required property string address
    required property bool ticked
    required property bool known
    signal clicked()

    objectName: "found-" + ip
    implicitHeight: line.implicitHeight + Theme.rem
    radius: 0.375 * Theme.rem
    color: ticked ? Theme.ticked : mouse.containsMouse ? Theme.hovered : "transparent"
    opacity: enabled ? 1.0 : 0.5
    border.width: activeFocus ? 1 : 0
    border.color: Theme.accent

    Keys.onSpacePressed: row.clicked()
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 0.75 * Theme.rem
        anchors.rightMargin: 0.75 * Theme.rem
        anchors.topMargin: 0.5 * Theme.rem
        anchors.bottomMargin: 0.5 * Theme.rem
        spacing: 0.75 * Theme.rem

        Rectangle {
            objectName: "tick-" + row.ip
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.minimumWidth: 18
            radius: 5
            color: row.ticked ? Theme.accent : "transparent"
            border.width: 1
            border.color: row.ticked ? Theme.accent : Theme.muted
            Icon {
                anchors.centerIn: parent
                visible: row.ticked
                name: "check"
                size: 0.75 * Theme.rem
                color: Theme.white
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            TText {
                width: parent.width
                text: row.title
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 0.875 * Theme.rem
                font.weight: Font.DemiBold
            }
            TText {
                width: parent.width
                text: row.detail
                elide: Text.ElideRight
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 0.75 * Theme.rem
            }
        }
        Rectangle {
            objectName: "known-" + row.ip
            visible: row.known
            implicitWidth: badge.implicitWidth + 0.75 * Theme.rem
            implicitHeight: badge.implicitHeight + 0.25 * Theme.rem
            radius: 0.25 * Theme.rem
            color: Theme.panel
            TText {
                id: badge
                anchors.centerIn: parent
                text: "adicionada"
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 0.75 * Theme.rem
            }
        }
        // Device texts may be of any length: this one takes at most a third
        // of the row and is elided past that.
        TText {
            Layout.maximumWidth: line.width / 3
            text: row.address
            elide: Text.ElideRight
            color: Theme.muted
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
