// A window benchmark's process: HOME in a temporary folder of its own (the
// program's files land there, removed at the end), the program's logging as
// TARVO_LOG sets it, and the application with the program's UI settings,
// left running while no window is open. Declare it first in main, before any
// root view or window. StartedProgram is the program's own start on it.
//
//   bench::UiApp app(argc, argv);
//   bench::StartedProgram program;        // reads the files under HOME
//   if (!program.window) return 1;
//   program.tarvo->go(...), bench::until_frame(program.window, ...)
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "app/shell/ui.h"
#include "app/tarvo.h"
#include "home.h"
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
        bench::use_home(home.path().toStdString());
        tarvo::log::init();
        return true;
    }

    QTemporaryDir home_;
    bool home_set_;
    QGuiApplication app_;
};

// The start the program makes: the root view read from the user's files
// (Tarvo::create) and the main window loaded on it. `window` is null, and a
// line on stderr says so, when the window did not load.
struct StartedProgram {
    StartedProgram() : tarvo(app::Tarvo::create()) {
        app::init_engine(engine);
        window = app::open_main_window(engine, *tarvo);
        if (!window) std::fprintf(stderr, "the window did not load\n");
    }

    std::unique_ptr<app::Tarvo> tarvo;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

}  // namespace bench
