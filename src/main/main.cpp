// Start-up: logging, the application, the window with the root view.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include "app/tarvo.h"
#include "app/shell/ui.h"
#include "platform/log.h"

int main(int argc, char** argv) {
    tarvo::log::init();

    QGuiApplication application(argc, argv);
    app::init_ui(application);

    // The root view outlives the engine whose bindings read it.
    std::unique_ptr<app::Tarvo> tarvo = app::Tarvo::create();
    QQmlApplicationEngine engine;
    app::init_engine(engine);
    if (!app::open_main_window(engine, *tarvo)) return 1;
    return application.exec();
}
