import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Dialog.State
import Tarvo.Theme

// A labelled input of the dialog: the label above a text field bound to one
// of the dialog's inputs. Shares the width of its row with its siblings.
// `accepted` comes when Enter is pressed in the field.
ColumnLayout {
    id: field
    required property string label
    required property Input input
    // objectName of the text field, for tests.
    property string inputId
    signal accepted()

    function takeFocus() { box.forceActiveFocus() }

    Layout.fillWidth: true
    Layout.preferredWidth: 0
    spacing: 0.25 * Theme.rem

    TText {
        text: field.label
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 0.75 * Theme.rem
    }
    TInput {
        id: box
        objectName: field.inputId
        Layout.fillWidth: true
        implicitWidth: 0
        // The input goes with its dialog, which may be a moment before
        // this field is.
        text: field.input?.text ?? ""
        placeholderText: field.input?.placeholder ?? ""
        masked: field.input?.masked ?? false
        onTextEdited: field.input.text = text
        onAccepted: field.accepted()
    }
    Connections {
        target: field.input
        function onFocus_requested() { box.forceActiveFocus() }
    }
}
