import QtQuick
import QtQuick.Layouts
import Tarvo.Theme

// A full-width heading: line, text, line.
RowLayout {
    id: label
    property string text
    spacing: 0.75 * Theme.rem

    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.line }
    TText {
        text: label.text
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 0.75 * Theme.rem
        font.weight: Font.DemiBold
    }
    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.line }
}
