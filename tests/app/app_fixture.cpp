#include "app_fixture.h"

#include <QQmlProperty>
#include <QTest>

#include "app/shell/ui.h"
#include "support/rtsp_server.h"
#include "ui_support.h"

namespace tarvo_test {

store::Camera camera(std::string id, std::string name, std::string host, std::uint32_t channel) {
    store::Camera c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.host = std::move(host);
    c.rtsp_port = 554;
    c.http_port = 80;
    c.user = "admin";
    c.channel = channel;
    // Pictures of a camera with an address elsewhere come from a port of this
    // machine where nothing listens: tests never reach out to the network.
    if (c.host != "127.0.0.1") {
        c.custom_url = "rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port()) + "/" + c.id;
    }
    return c;
}

store::Dashboard dashboard(std::string id, std::string name) {
    store::Dashboard d;
    d.id = std::move(id);
    d.name = std::move(name);
    return d;
}

store::Tile tile(std::string id, std::string camera_id, store::Rect r) {
    store::Tile t;
    t.id = std::move(id);
    t.camera_id = std::move(camera_id);
    t.rect = r;
    return t;
}

store::Camera served(const tarvo::testing::RtspServer& server, std::string id, std::string name,
                     std::uint32_t channel) {
    store::Camera c = camera(std::move(id), std::move(name), "127.0.0.1", channel);
    c.rtsp_port = server.port();
    return c;
}

store::Store saved_and_loaded(store::Store s) {
    s.save();
    return store::Store::load(std::make_shared<NoKeychain>());
}

void RootWindow::open(store::Store s) {
    qt_app();
    tarvo = std::make_unique<app::Tarvo>(std::move(s));
    // Window tests check that a change leaves a save pending, and write it
    // with flush_save when they read the file: the 400 ms timer could fire
    // between a click and the check on a loaded machine. The debounce itself
    // is tested on the view alone.
    tarvo->set_save_delay(std::chrono::hours(1));
    engine = std::make_unique<QQmlApplicationEngine>();
    app::init_engine(*engine);
    window = app::open_main_window(*engine, *tarvo);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void RootWindow::TearDown() {
    engine.reset();
    tarvo.reset();
}

QQuickItem* RootWindow::item(const QString& name) { return find(window, name); }

bool RootWindow::shown(const QString& name) { return tarvo_test::shown(window, name); }

void RootWindow::click(const QString& name) {
    QQuickItem* it = item(name);
    ASSERT_NE(it, nullptr) << name.toStdString();
    tarvo_test::click(window, it);
}

QString RootWindow::focused() {
    QQuickItem* f = window->activeFocusItem();
    return f ? f->objectName() : QString();
}

bool RootWindow::ringed(const QString& name) {
    QQuickItem* it = item(name);
    return it && focused() == name && QQmlProperty::read(it, "visualFocus").toBool();
}

void RootWindow::press(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(window, key, modifiers); }

bool RootWindow::tab(bool forward) {
    constexpr unsigned kXTab = 0xff09;  // the X keysym of Tab
    const QString before = focused();
    x_key(window, kXTab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    return wait_for([&] { return focused() != before; });
}

bool RootWindow::tab_to(const QString& name, bool forward) {
    for (int n = 0; n < 40 && focused() != name; ++n)
        if (!tab(forward)) return false;
    return focused() == name;
}

bool RootWindow::key_to(unsigned keysym, const QString& name) {
    x_key(window, keysym);
    return wait_for([&] { return ringed(name); });
}

QStringList RootWindow::tab_stops(int n, bool forward) {
    QStringList stops;
    for (int i = 0; i < n && tab(forward); ++i) stops << focused();
    return stops;
}

}  // namespace tarvo_test
