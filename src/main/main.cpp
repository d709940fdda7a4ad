// Start-up: logging (Qt's own messages included), the session bus, the application, the window with the
// root view.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include "app/tarvo.h"
#include "app/shell/ui.h"
#include "platform/keychain/session_bus.h"
#include "platform/log.h"
#include "platform/qt_log/qt_messages.h"
#include "store/data_dir.h"

int main(int argc, char** argv) {
    tarvo::log::init();
    tarvo::log::send_qt_messages_to_log();
    store::move_old_data_dir();

    // Qt's accessibility bridge would wait for good, before the window shows,
    // on a session bus that never answers: such a bus is given up for the run
    // before the application (and its threads) exists.
    tarvo::Result<void> bus = tarvo::keychain::session_bus_answers(tarvo::keychain::kBusDeadline);
    if (!bus) tarvo::keychain::give_up_session_bus();

    QGuiApplication application(argc, argv);
    app::init_ui(application);

    // The root view outlives the engine whose bindings read it.
    std::unique_ptr<app::Tarvo> tarvo = app::Tarvo::create(std::move(bus));
    QQmlApplicationEngine engine;
    app::init_engine(engine);
    if (!app::open_main_window(engine, *tarvo)) return 1;
    return application.exec();
}
