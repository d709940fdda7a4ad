import QtQuick
import Tarvo.Theme

// The ring that shows where the keyboard put the focus, drawn 2 px outside
// its parent. Put it inside a focusable control (a Control of
// QtQuick.Templates, such as an AbstractButton with focusPolicy Qt.TabFocus)
// and bind `shown` to that control's visualFocus, which holds only while the
// focus came from the keyboard (Tab, Shift+Tab, or arrows that move it with
// Qt.TabFocusReason or Qt.BacktabFocusReason).
//
//   FocusRing { shown: card.visualFocus; radius: card.radius + 2 }
Rectangle {
    property bool shown: false
    visible: shown
    anchors.fill: parent
    anchors.margins: -2
    radius: Theme.radius + 2
    color: "transparent"
    border.color: Theme.accent
    border.width: 2
    z: 1000
}
