// A key press sent to a window through the X server (the display in
// DISPLAY), as the keyboard would send it: the program reads it from its X
// connection in turn with everything else. Apart from Qt's headers, which
// Xlib's macros break.
//
//   const long long sent = bench::press_escape(window->winId());
//   const long long sent = bench::press_ctrl_backslash(window->winId());
//   const long long sent = bench::press_ctrl_q(window->winId());
#pragma once

namespace bench {

// Presses and releases Escape in the X window; the CLOCK_MONOTONIC time in
// ns when the events left, or 0 when the display could not be opened.
long long press_escape(unsigned long window);

// The same with Ctrl+\ (backslash with the Control modifier held).
long long press_ctrl_backslash(unsigned long window);

// The same with Ctrl+Q (quit).
long long press_ctrl_q(unsigned long window);

}  // namespace bench
