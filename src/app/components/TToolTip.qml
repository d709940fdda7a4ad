import QtQuick
import QtQuick.Controls.Basic
import Tarvo.Theme

// Tooltip in the popover colours.
ToolTip {
    id: tip
    delay: 500
    padding: 6
    leftPadding: 8
    rightPadding: 8
    font.family: Theme.fontFamily
    font.pixelSize: 12
    contentItem: TText {
        text: tip.text
        font: tip.font
        color: Theme.text
    }
    background: Rectangle {
        color: Theme.panel
        border.color: Theme.line
        radius: 6
    }
}
