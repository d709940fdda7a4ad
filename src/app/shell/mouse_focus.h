// The keyboard's focus ring shows only while the keyboard put the focus
// where it is. A mouse press anywhere in a window, on the control with the
// focus or elsewhere, makes the focus count as the mouse's from then on:
// the ring goes, and a dialog or job that the click opens gives the focus
// back without it.
//
//   clear_ring_on_press(window);   // once, as the window opens
#pragma once

class QQuickWindow;

namespace app {

// From every mouse press in `window` on, before the press is delivered: the
// item with the active focus and each of its ancestors that is a control
// (it has a focusReason) gets the reason Qt::MouseFocusReason in place of a
// keyboard one (Tab, Backtab, a shortcut).
void clear_ring_on_press(QQuickWindow* window);

}  // namespace app
