import QtQuick
import QtQuick.Templates

// Remembers an item that has the keyboard focus and how it got it, to give
// the focus back to it later the same way: a control whose focus came from
// the keyboard shows its focus ring again. For a popup or dialog, remember
// the control that opened it as it opens and restore as it closes.
//
//   FocusReturn { id: opener }
//   opener.remember(window.activeFocusItem)   // as the popup opens
//   opener.restore([fallback])                // as it closes
QtObject {
    id: focusReturn
    // Null once the item is destroyed.
    property Item item: null
    property int reason: Qt.OtherFocusReason

    // How `item` got the focus it has now: a control knows, anything else
    // counts as given by the program.
    function reasonOf(target: Item): int {
        return target instanceof Control ? target.focusReason : Qt.OtherFocusReason
    }

    function remember(target: Item) {
        focusReturn.item = target
        focusReturn.reason = target ? reasonOf(target) : Qt.OtherFocusReason
    }

    // Remembered as the window's focus moved, a control may learn the
    // reason only afterwards, from its focus event.
    property Connections following: Connections {
        target: focusReturn.item
        ignoreUnknownSignals: true
        function onFocusReasonChanged() {
            if (focusReturn.item.activeFocus) focusReturn.reason = focusReturn.reasonOf(focusReturn.item)
        }
    }

    // Whether `target` can take the focus: shown in a window and enabled.
    function usable(target: Item): bool {
        return target !== null && target.visible && target.enabled && target.Window.window !== null
    }

    // Gives the focus back to the remembered item, or else to the first
    // usable item of `fallbacks`, with the remembered reason. Returns
    // whether one took it.
    function restore(fallbacks): bool {
        let target = usable(focusReturn.item) ? focusReturn.item : null
        for (let i = 0; !target && i < fallbacks.length; ++i) {
            if (usable(fallbacks[i])) target = fallbacks[i]
        }
        if (!target) return false
        target.forceActiveFocus(focusReturn.reason)
        // Forcing the focus on a control that has it already leaves its
        // reason as it was.
        if (target instanceof Control) target.focusReason = focusReturn.reason
        return true
    }
}
