import QtQuick
import QtQuick.Templates as T

// An item of a list or grid that opens something (a page, a dashboard, a
// recent camera): a click, Space, Return or Enter emit `clicked`. Tab
// reaches it (focusPolicy Qt.TabFocus); a click does not take the focus.
// While the keyboard put the focus on it, the focus ring shows around it
// (`ringRadius` its corners). Put the item's look inside as children and
// give it its implicit size; `pointerOver` holds while the pointer is over
// it or anything in it, and shows the pointing hand.
//
//   ItemButton {
//       implicitHeight: 32
//       ringRadius: 8
//       Rectangle { anchors.fill: parent; color: parent.pointerOver ? ... }
//       onClicked: tarvo.go(...)
//   }
T.AbstractButton {
    id: control
    property real ringRadius: 8
    readonly property alias pointerOver: pointer.hovered

    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    function enter(event: KeyEvent) {
        if (!event.isAutoRepeat) control.clicked()
    }
    Keys.onReturnPressed: (event) => control.enter(event)
    Keys.onEnterPressed: (event) => control.enter(event)

    HoverHandler {
        id: pointer
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        shown: control.visualFocus
        radius: control.ringRadius
    }
}
