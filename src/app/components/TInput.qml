import QtQuick
import QtQuick.Controls.Basic
import Tarvo.Theme

// Single-line text input with a placeholder; `masked` hides what is typed
// (passwords). Give it the element id as objectName. It takes no more
// characters than a text of the configuration keeps (store::kMaxTextChars).
TextField {
    id: control
    property bool masked: false

    maximumLength: 1000
    echoMode: masked ? TextInput.Password : TextInput.Normal
    implicitHeight: 32
    implicitWidth: 200
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font.family: Theme.fontFamily
    font.pixelSize: 14
    color: Theme.text
    placeholderTextColor: Theme.muted
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentText
    selectByMouse: true
    opacity: enabled ? 1.0 : 0.5

    background: Rectangle {
        radius: Theme.radius
        color: Theme.windowBg
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.line
    }
}
