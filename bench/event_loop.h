// Waits of the window benchmarks on the UI thread, and that thread's CPU
// clock. The waits run the event loop and sleep while there is nothing to
// do, so the benchmark itself adds no work to the UI thread.
//
//   bench::ui_thread_clock();                      // first, on the UI thread
//   bench::spin(2);
//   bench::spin_until([&] { return ready(); }, 30);
//   double ms = bench::until_frame(window, t0, 60);  // -1: no frame within 60 s
#pragma once

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <functional>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include "figures.h"

namespace bench {

// Runs the event loop for `seconds`.
inline void spin(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done()` holds, looking every 50 ms; false when
// `seconds` passed first.
inline bool spin_until(const std::function<bool()>& done, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return false;
        spin(0.05);
    }
    return true;
}

// Runs the event loop until `window` swaps a frame; the milliseconds from
// `t0` to that frame, or -1 when none came within `limit_s` seconds.
inline double until_frame(QQuickWindow* window, std::chrono::steady_clock::time_point t0, int limit_s) {
    QEventLoop loop;
    double drawn = -1;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        drawn = ms_since(t0);
        loop.quit();
    });
    QTimer::singleShot(limit_s * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return drawn;
}

// The UI thread's CPU clock, readable from any thread. The first call must
// come from the UI thread.
inline clockid_t ui_thread_clock() {
    static const clockid_t clock = [] {
        clockid_t c{};
        pthread_getcpuclockid(pthread_self(), &c);
        return c;
    }();
    return clock;
}

}  // namespace bench
