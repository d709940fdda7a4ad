// What a window manager does to a window, sent over the X server as one
// would send it: the window's close button (WM_DELETE_WINDOW).
#pragma once

class QWindow;

namespace tarvo_test {

// Asks `window` to close as its title bar's close button does; false when
// the X server cannot be reached.
bool press_close_button(QWindow* window);

}  // namespace tarvo_test
