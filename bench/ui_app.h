// A window benchmark's process: HOME in a temporary folder of its own (the
// program's files land there, removed at the end), the program's logging as
// TARVO_LOG sets it, and the application with the program's UI settings,
// left running while no window is open. Declare it first in main, before any
// root view or window.
//
//   bench::UiApp app(argc, argv);
//   ... app::Tarvo, app::open_main_window, bench::spin ...
#pragma once

#include <cstdlib>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/shell/ui.h"
#include "platform/log.h"

namespace bench {

class UiApp {
public:
    UiApp(int& argc, char** argv) : home_set_(use_as_home(home_)), app_(argc, argv) {
        app::init_ui(app_);
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    UiApp(const UiApp&) = delete;
    UiApp& operator=(const UiApp&) = delete;

private:
    // Before the application: the logging and the program's paths read HOME.
    static bool use_as_home(const QTemporaryDir& home) {
        ::setenv("HOME", home.path().toUtf8().constData(), 1);
        tarvo::log::init();
        return true;
    }

    QTemporaryDir home_;
    bool home_set_;
    QGuiApplication app_;
};

}  // namespace bench
