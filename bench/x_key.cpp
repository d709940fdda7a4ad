/*
 * Sends synthetic key presses to an X window over a display connection opened and closed within
 * each call. The exported functions differ just in the keysym and modifiers they pass to one
 * helper, which sends the press and then the release.
 */
#include "x_key.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "figures.h"

namespace bench {

namespace {

long long press(unsigned long window, KeySym symbol, unsigned int modifiers) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.state = modifiers;
    key.keycode = XKeysymToKeycode(display, symbol);
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display);
    // Read after XFlush: until then the events may still sit in Xlib's output buffer, and the time
    // would be too early.
    const long long sent = monotonic_ns();
    XCloseDisplay(display);
    return sent;
}

}  // namespace

long long press_escape(unsigned long window) { return press(window, XK_Escape, 0); }

long long press_ctrl_backslash(unsigned long window) { return press(window, XK_backslash, ControlMask); }

long long press_ctrl_q(unsigned long window) { return press(window, XK_q, ControlMask); }

}  // namespace bench
