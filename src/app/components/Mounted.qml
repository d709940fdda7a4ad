import QtQuick

// Makes its one child while `active` and destroys it when not, as a Loader
// with an inline component does. Unlike a Loader's, the child is made in the
// context of the file that declares it, so that file may use
// "pragma ComponentBehavior: Bound" and the child's references to the
// file's ids are checked. The child is made beside this item, in its parent:
// give it its own place (anchors). In a layout, put the Mounted in a holder
// Item: a layout must not hold an item a Repeater destroys.
//
//   Mounted { active: page.editing; TInput { anchors.fill: parent } }
Repeater {
    property bool active: true
    model: active ? 1 : 0
}
