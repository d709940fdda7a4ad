// How long the window takes to answer a key: Ctrl+\ (the sidebar) sent
// through the X server, to the first frame the window swapped after the
// sidebar flag changed.
//
//   const double ms = bench::key_to_frame(*tarvo, window, 60);   // -1 past the limit
#pragma once

#include <atomic>

#include <QObject>
#include <QQuickWindow>

#include "app/tarvo.h"
#include "event_loop.h"
#include "figures.h"
#include "x_key.h"

namespace bench {

// The milliseconds from the key to the frame, or -1 when none came within
// `limit_s` seconds.
inline double key_to_frame(app::Tarvo& tarvo, QQuickWindow* window, double limit_s) {
    std::atomic<long long> toggled{0}, drawn{0};
    auto on_toggle = QObject::connect(&tarvo, &app::Tarvo::sidebarHiddenChanged, [&] {
        if (!toggled) toggled = bench::monotonic_ns();
    });
    auto on_frame = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (toggled && !drawn) drawn = bench::monotonic_ns();
        },
        Qt::DirectConnection);
    const long long sent = bench::press_ctrl_backslash(window->winId());
    window->update();  // a frame follows whatever the key changes
    const bool ok = sent && bench::spin_until([&] { return drawn != 0; }, limit_s);
    QObject::disconnect(on_toggle);
    QObject::disconnect(on_frame);
    return ok ? static_cast<double>(drawn - sent) / 1e6 : -1;
}

}  // namespace bench
