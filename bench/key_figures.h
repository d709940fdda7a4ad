// Figures of the window benchmarks: milliseconds as text, a first figure
// and the median of the rest, and the time from Ctrl+\ (the sidebar's key)
// sent through the X server to the frame that shows it.
//
//   keys.push_back(bench::key_to_frame(tarvo, window, 60));
//   line += " | key " + bench::first_then(keys);   // "46 ms, then 32 ms"
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <QObject>
#include <QQuickWindow>

#include "app/tarvo.h"
#include "event_loop.h"
#include "figures.h"
#include "x_key.h"

namespace bench {

// "850 ms", "2.4 s"; "—" for a negative figure (a step that did not end).
inline std::string ms_text(double ms) {
    if (ms < 0) return "—";
    char out[32];
    if (ms >= 1000) std::snprintf(out, sizeof out, "%.1f s", ms / 1000);
    else std::snprintf(out, sizeof out, "%.0f ms", ms);
    return out;
}

// The first figure and the median of the others: "12 ms, then 8 ms".
inline std::string first_then(const std::vector<double>& v) {
    if (v.empty()) return "—";
    std::string s = ms_text(v.front());
    if (v.size() > 1) s += ", then " + ms_text(median(std::vector<double>(v.begin() + 1, v.end())));
    return s;
}

// Ctrl+\ sent through the X server; the milliseconds to the first frame
// drawn after the sidebar flag changed, or -1 past the limit.
inline double key_to_frame(app::Tarvo& tarvo, QQuickWindow* window, int limit_s) {
    std::atomic<long long> toggled{0}, drawn{0};
    auto on_toggle = QObject::connect(&tarvo, &app::Tarvo::sidebarHiddenChanged, [&] {
        if (!toggled) toggled = monotonic_ns();
    });
    auto on_frame = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (toggled && !drawn) drawn = monotonic_ns();
        },
        Qt::DirectConnection);
    const long long sent = press_ctrl_backslash(window->winId());
    window->update();  // a frame follows whatever the key changes
    const bool ok = sent && spin_until([&] { return drawn != 0; }, limit_s);
    QObject::disconnect(on_toggle);
    QObject::disconnect(on_frame);
    return ok ? static_cast<double>(drawn - sent) / 1e6 : -1;
}

}  // namespace bench
