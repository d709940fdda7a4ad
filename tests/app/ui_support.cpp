#include "ui_support.h"

#include <memory>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStyleHints>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "app/shell/ui.h"
#include "support/qt_warnings.h"
#include "support/x_server.h"

namespace tarvo_test {

SlowDoubleClicks::SlowDoubleClicks() : before_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(600000);
}

void SlowDoubleClicks::end() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(before_); }

QGuiApplication& qt_app() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Each test process draws on an X server of its own: tests run in
        // parallel, and on a shared server without a window manager only one
        // window at a time can hold the keyboard focus that key bindings need.
        tarvo::testing::use_private_x_server();
        tarvo::testing::fail_on_qt_warnings();
        auto* a = new QGuiApplication(argc, argv);
        app::init_ui(*a);
        return a;
    }();
    return *app;
}

// Walks the visual tree, which holds every shown item whatever its QObject
// parent is (items made by Repeaters and Loaders included).
QQuickItem* find(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* find(QQuickWindow* window, const QString& name) {
    if (!window) return nullptr;
    if (QQuickItem* item = find(window->contentItem(), name)) return item;
    return window->findChild<QQuickItem*>(name);
}

bool shown(QQuickWindow* window, const QString& name) {
    QQuickItem* item = find(window, name);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

void hover(QQuickWindow* window, QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "hover over a missing item";
        return;
    }
    QTest::mouseMove(window, centre(item).toPoint());
    QTest::qWait(20);
}

void click(QQuickWindow* window, QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    hover(window, item);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item).toPoint());
    QTest::qWait(20);
}

namespace {

// The keycode whose first keysym is `keysym`. When none is, a keycode that
// types nothing is given that keysym first, as a keyboard with a key of its
// own for it has (the server's other clients lose no key by it); 0 when no
// keycode is free.
xcb_keycode_t keycode_of(xcb_connection_t* c, unsigned keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        if (syms[k * per] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    for (int k = 0; k < count && !found && per > 0; ++k) {
        if (!std::all_of(syms + k * per, syms + (k + 1) * per, [](xcb_keysym_t s) { return s == XCB_NO_SYMBOL; }))
            continue;
        found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        std::vector<xcb_keysym_t> mapped(static_cast<std::size_t>(per), XCB_NO_SYMBOL);
        mapped[0] = keysym;
        // Checked and answered before the key is sent: the window's client
        // hears of the new mapping before it gets the key.
        std::free(xcb_request_check(c, xcb_change_keyboard_mapping_checked(c, 1, found, static_cast<std::uint8_t>(per),
                                                                           mapped.data())));
    }
    std::free(map);
    return found;
}

}  // namespace

void x_key(QQuickWindow* window, unsigned keysym, Qt::KeyboardModifiers modifiers) {
    static xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        ADD_FAILURE() << "no X connection for key events";
        return;
    }
    const xcb_keycode_t code = keycode_of(c, keysym);
    if (!code) {
        ADD_FAILURE() << "no key types keysym " << keysym;
        return;
    }
    std::uint16_t state = 0;
    if (modifiers & Qt::ShiftModifier) state |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier) state |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier) state |= XCB_MOD_MASK_1;
    const auto target = static_cast<xcb_window_t>(window->winId());
    for (std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = code;
        e.time = XCB_CURRENT_TIME;
        e.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        e.event = target;
        e.child = XCB_NONE;
        e.state = state;
        e.same_screen = 1;
        xcb_send_event(c, 0, target, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c);
}

void wheel(QQuickWindow* window, QPoint p, int notches) {
    QWheelEvent event(p, window->mapToGlobal(p), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &event);
}

void wheel_pixels(QQuickWindow* window, QPoint p, QPoint pixels) {
    // A touchpad reports the angle too, as eighths of a degree per pixel.
    QWheelEvent event(p, window->mapToGlobal(p), pixels, pixels * 8, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedBySystem);
    QGuiApplication::sendEvent(window, &event);
}

qreal wheel_distance(QQuickWindow* window, QQuickItem* flickable, QPoint p, int notches) {
    const qreal before = flickable->property("contentY").toReal();
    for (int n = 0; n < notches; ++n) wheel(window, p, -1);
    // A flick would still be moving after two frames.
    const bool rest = wait_for_layout(window) && wait_for_layout(window) &&
                      wait_for([&] { return !flickable->property("moving").toBool(); });
    return rest ? flickable->property("contentY").toReal() - before : -1;
}

bool wait_for(const std::function<bool()>& cond, int ms) {
    return QTest::qWaitFor(cond, ms);
}

bool wait_for_without_timers(const std::function<bool()>& cond, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        QCoreApplication::sendPostedEvents();
        if (cond()) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
}

bool wait_for_layout(QQuickWindow* window, int ms) {
    // A frame already being drawn may have started before the call: wait
    // for the end of the next one.
    // The render thread's signal comes as a queued call, which may still be
    // delivered after the wait: the count outlives it.
    auto frames = std::make_shared<int>(0);
    auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; });
    window->update();
    const bool drawn = wait_for([&] {
        if (*frames == 1) window->update();
        return *frames >= 2;
    }, ms);
    QObject::disconnect(counting);
    return drawn;
}

QImage save_screen(QQuickWindow* window, const QString& name) {
    QImage img = window->grabWindow();
    QDir().mkpath(QStringLiteral(TARVO_SCREENS_DIR));
    img.save(QStringLiteral(TARVO_SCREENS_DIR "/%1.png").arg(name));
    return img;
}

}  // namespace tarvo_test
