import QtQuick
import Tarvo.Theme

// The dialog's status line: a check in accent for success or progress, an
// alert in the failure colour for a failure, then the text.
Item {
    id: status
    property bool ok: true
    property string text
    readonly property color tint: ok ? Theme.accent : Theme.failure

    objectName: "status"
    implicitHeight: Math.max(icon.height, label.implicitHeight)

    Icon {
        id: icon
        objectName: "status-icon"
        anchors.verticalCenter: parent.verticalCenter
        name: status.ok ? "circle-check" : "circle-alert"
        color: status.tint
    }
    TText {
        id: label
        objectName: "status-text"
        anchors.verticalCenter: parent.verticalCenter
        x: icon.width + 0.5 * Theme.rem
        width: status.width - x
        text: status.text
        wrapMode: Text.Wrap
        color: status.tint
        font.family: Theme.fontFamily
        font.pixelSize: 0.875 * Theme.rem
    }
}
