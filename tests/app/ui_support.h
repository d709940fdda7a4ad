// Helpers for tests that drive the real window: one application per process,
// items found by objectName, clicks and keys sent to the window, screenshots.
#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace tarvo_test {

// The process's application, created on first use with the UI set-up of the
// program (font, style).
QGuiApplication& qt_app();

// The first item below the window's content whose objectName is `name`.
QQuickItem* find(QQuickWindow* window, const QString& name);
// `item` or the first item below it in the visual tree (which holds the
// items made by Repeaters and Loaders too) whose objectName is `name`; null
// for a null item.
QQuickItem* find(QQuickItem* item, const QString& name);

// The middle of the item in window coordinates.
QPointF centre(QQuickItem* item);

// Whether an item with that objectName exists and is visible on screen.
bool shown(QQuickWindow* window, const QString& name);

// Left click in the middle of the item; moving the pointer there first, so
// hover state follows as with a real mouse.
void click(QQuickWindow* window, QQuickItem* item);
void hover(QQuickWindow* window, QQuickItem* item);

// The platform's double-click interval made as long as a test's double
// click needs on the machine running it (ten minutes); end(), or the end of
// its scope, puts back the interval it found.
class SlowDoubleClicks {
public:
    SlowDoubleClicks();
    ~SlowDoubleClicks() { end(); }
    SlowDoubleClicks(const SlowDoubleClicks&) = delete;
    SlowDoubleClicks& operator=(const SlowDoubleClicks&) = delete;
    void end();

private:
    int before_;
};

// Presses and releases the key that types `keysym` (an X keysym, such as
// 0xff09 for Tab) with `modifiers` held, as the X server reports it: an X
// key event with its keycode and modifier state, sent to the window. Qt
// reads it as a key typed on the keyboard, its shortcut matching included,
// which QTest's key events (no keycode) do not go through. A keysym that no
// key types without a modifier (such as 0xfe20, ISO_Left_Tab: Backtab) is
// first given a key that types nothing. Returns at once: wait for what the
// key does.
void x_key(QQuickWindow* window, unsigned keysym, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// X keysyms of the keys the tests type.
namespace xk {
inline constexpr unsigned tab = 0xff09, ret = 0xff0d, escape = 0xff1b, space = 0x20, home = 0xff50, left = 0xff51,
                          up = 0xff52, right = 0xff53, down = 0xff54, page_up = 0xff55, page_down = 0xff56,
                          end = 0xff57, menu = 0xff67;
}  // namespace xk

// `notches` steps of a mouse wheel at `p` (window coordinates), positive
// away from the user (zoom in).
void wheel(QQuickWindow* window, QPoint p, int notches = 1);
// A touchpad's scroll at `p` by `pixels` (positive: content moves down, as
// the fingers do).
void wheel_pixels(QQuickWindow* window, QPoint p, QPoint pixels);

// How far `flickable` (a Flickable, ListView or GridView) scrolled down for
// `notches` wheel steps sent at `p` one right after the other, read once it
// is at rest: two frames drawn and not moving. -1 when it never rests.
qreal wheel_distance(QQuickWindow* window, QQuickItem* flickable, QPoint p, int notches);

// Processes events until `cond` holds or `ms` have passed. The default is
// generous: only a wait that fails uses it all, and a loaded machine may
// take seconds over what an idle one does at once.
bool wait_for(const std::function<bool()>& cond, int ms = 15000);
// The same, running only the calls posted to the UI thread (what the
// network runtime hands over) and no timer: work a timer was set for is
// held back until the wait ends.
bool wait_for_without_timers(const std::function<bool()>& cond, int ms = 15000);
// Processes events until the window has drawn a frame begun after the call:
// the layout work pending now (positioners, anchors and what they move)
// is done by then.
bool wait_for_layout(QQuickWindow* window, int ms = 15000);

// Grabs the window and writes it as <build>/screens/<name>.png; returns the
// grabbed picture.
QImage save_screen(QQuickWindow* window, const QString& name);

}  // namespace tarvo_test
