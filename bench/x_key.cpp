#include "x_key.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "figures.h"

namespace bench {

long long press_escape(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, XK_Escape);
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display);
    const long long sent = monotonic_ns();
    XCloseDisplay(display);
    return sent;
}

}  // namespace bench
