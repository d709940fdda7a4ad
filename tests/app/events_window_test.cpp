// The events page and the dashboards' thumbnails in the real window, with
// the device peer as the cameras' device: an event it sends is counted on
// the sidebar's badge, listed with its snapshot and opens its camera; the
// list shows the newest 300 events in local time; the dashboard miniatures
// show the device's pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <QImage>
#include <QQmlProperty>

#include "app/event_time.h"
#include "app/miniature_view.h"
#include "app_fixture.h"
#include "device_pictures.h"
#include "support/device_sim.h"
#include "support/jpeg_files.h"
#include "ui_support.h"

using namespace tarvo_test;
using namespace std::chrono_literals;
using app::Page;
using tarvo::testing::DeviceSim;

namespace {

// Sets TZ for a test's life.
class ZoneGuard {
public:
    ZoneGuard() {
        if (const char* old = std::getenv("TZ")) old_ = old;
    }
    ~ZoneGuard() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
    }
    void set(const char* zone) { ::setenv("TZ", zone, 1); }

private:
    std::optional<std::string> old_;
};

class EventsWindow : public RootWindow {
protected:
    void start_device() {
        auto s = DeviceSim::start({.auth = "digest", .password = "s3cret", .heartbeat = 0.5});
        ASSERT_TRUE(s) << s.error().text();
        sim = std::move(*s);
    }
    // Camera `id` on the peer's channel `channel`, with the right password.
    store::Camera on_device(std::string id, std::string name, std::uint32_t channel) {
        store::Camera c = camera(std::move(id), std::move(name), "127.0.0.1", channel);
        c.http_port = sim->port();
        return c;
    }
    store::Store with_passwords(store::Store s) {
        s = saved_and_loaded(std::move(s));
        for (const store::Camera& c : s.cameras) s.set_password(c.id, "s3cret");
        return s;
    }
    QString text_of(QQuickItem* row, const QString& name) {
        QQuickItem* it = find(row, name);
        return it ? it->property("text").toString() : QString("<none>");
    }
    bool wait_shown(const QString& name) { return wait_for([&] { return shown(name); }, 15000); }

    ZoneGuard zone;
    std::unique_ptr<DeviceSim> sim;
};

TEST_F(EventsWindow, ADeviceEventIsCountedListedWithItsSnapshotAndOpensItsCamera) {
    ASSERT_NO_FATAL_FAILURE(start_device());
    store::Store s;
    s.cameras = {on_device("a", "Portão", 1)};
    ASSERT_NO_FATAL_FAILURE(open(with_passwords(std::move(s))));
    ASSERT_TRUE(sim->wait_open_streams(1, 15s));

    // Nothing yet: the header and the empty state, no list.
    click("nav-ev");
    ASSERT_TRUE(wait_shown("events-empty"));
    EXPECT_FALSE(item("events"));
    click("nav-cam");
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::cameras(); }));

    sim->event("Code=SmartMotionHuman;action=Start;index=0");
    ASSERT_TRUE(wait_shown("nav-ev-badge"));
    EXPECT_EQ(text_of(item("nav-ev"), "nav-ev-badge-text"), "1");
    ASSERT_EQ(tarvo->events.size(), 1u);
    const events::Event e = tarvo->events.front();
    EXPECT_TRUE(e.thumb);

    click("nav-ev");
    const QString row_name = QString::fromStdString("ev-" + e.id);
    ASSERT_TRUE(wait_shown(row_name));
    EXPECT_FALSE(shown("nav-ev-badge"));
    QQuickItem* row = item(row_name);
    QQuickItem* picture = find(row, "ev-picture");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(wait_for([&] { return picture->property("status").toInt() == 1; }, 15000));  // Image.Ready
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(text_of(row, "ev-label"), "Pessoa");
    EXPECT_EQ(text_of(row, "ev-camera"), "Portão");
    EXPECT_EQ(text_of(row, "ev-time"), QString::fromStdString(app::event_time_text(e.ts)));
    // The snapshot is the device's red picture of channel 1.
    const QImage screen = save_screen(window, "events-page");
    const QPointF c = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2));
    const QColor px = screen.pixelColor((c * screen.devicePixelRatio()).toPoint());
    EXPECT_GT(px.red(), 200) << px.name().toStdString();
    EXPECT_LT(px.green(), 60) << px.name().toStdString();

    // An event while the page shows counts as read.
    sim->event("Code=VideoMotion;action=Start;index=0");
    ASSERT_TRUE(wait_for([&] { return tarvo->events.size() == 2 && tarvo->event_list_model()->rowCount() == 2; }, 15000));
    EXPECT_EQ(tarvo->unread, 0u);
    EXPECT_FALSE(shown("nav-ev-badge"));

    click(row_name);
    EXPECT_EQ(tarvo->page, Page::camera("a"));
}

TEST_F(EventsWindow, TheNewest300EventsInLocalTimeAndEventsOfRemovedCameras) {
    // The newest (last written) at ts 0, the others in 2023; the list keeps
    // the log's order.
    for (int i = 0; i < 500; ++i) {
        const bool newest = i == 499;
        events::append({"e" + std::to_string(i), newest ? 0u : 1700000000u + static_cast<std::uint64_t>(i),
                        i % 2 ? "gone" : "c1", "VideoMotion", false});
    }
    zone.set("America/Sao_Paulo");
    store::Store s;
    s.cameras = {camera("c1", "Garagem"), camera("c1", "Mesmo id, depois")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(std::move(s))));
    EXPECT_EQ(tarvo->unread, 0u);  // the log's events were not received
    EXPECT_FALSE(shown("nav-ev-badge"));
    click("nav-ev");
    ASSERT_TRUE(wait_shown("events"));
    QQuickItem* list = item("events");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 300);
    // The list builds its rows as it lays them out: a busy machine shows the
    // first before the second.
    ASSERT_TRUE(wait_for([&] { return shown("ev-e499") && shown("ev-e498"); }));
    EXPECT_EQ(text_of(item("ev-e499"), "ev-time"), "31/12 21:00:00");
    EXPECT_EQ(text_of(item("ev-e499"), "ev-camera"), "Câmera removida");
    EXPECT_EQ(text_of(item("ev-e498"), "ev-camera"), "Garagem");
    QQuickItem* picture = find(item("ev-e498"), "ev-picture");
    QQuickItem* bell = find(item("ev-e498"), "ev-bell");
    ASSERT_TRUE(picture && bell);
    EXPECT_FALSE(picture->isVisible());  // no snapshot: the bell
    EXPECT_TRUE(bell->isVisible());

    // At the end of the list: the 300th newest, and nothing older.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(wait_for([&] { return shown("ev-e200"); }));
    EXPECT_FALSE(item("ev-e199"));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(wait_for([&] { return shown("ev-e499"); }));

    // The same second elsewhere reads differently; the year never shows.
    zone.set("Asia/Tokyo");
    tarvo->go(Page::events());
    ASSERT_TRUE(wait_for([&] { return text_of(item("ev-e499"), "ev-time") == "01/01 09:00:00"; }));

    // A removed camera's event still opens its (not found) page.
    click("ev-e499");
    EXPECT_EQ(tarvo->page, Page::camera("gone"));
}

TEST_F(EventsWindow, SnapshotsAreDecodedNoLargerThanTheirBoxNeedsAndCoverIt) {
    // A huge square and long thin shapes either way.
    const QSize sizes[] = {{5600, 5600}, {4000, 20}, {20, 4000}};
    for (int i = 0; i < 3; ++i) {
        const events::Event e{"e" + std::to_string(i), 1700000000u + static_cast<std::uint64_t>(i), "c1",
                              "VideoMotion", true};
        std::filesystem::create_directories(e.thumb_path()->parent_path());
        ASSERT_NO_FATAL_FAILURE(write_jpeg(*e.thumb_path(), sizes[i]));
        events::append(e);
    }
    store::Store s;
    s.cameras = {camera("c1", "Garagem")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(std::move(s))));
    click("nav-ev");
    for (int i = 0; i < 3; ++i) {
        const QString row = QString("ev-e%1").arg(i);
        SCOPED_TRACE(row.toStdString());
        ASSERT_TRUE(wait_shown(row));
        QQuickItem* picture = find(item(row), "ev-picture");
        ASSERT_TRUE(picture);
        ASSERT_TRUE(wait_for([&] { return picture->property("status").toInt() == 1; }));  // Image.Ready
        expect_bounded_cover(picture, sizes[i], 160);
    }
}

// Snapshots slow to decode (hundreds of scans each) are decoded away from
// the window, one at a time: a key is answered while they are, and each row
// shows its snapshot once it has come.
TEST_F(EventsWindow, AKeyIsAnsweredWhileSnapshotsAreDecoded) {
    const std::string slow = tarvo::testing::scan_bomb(4096, 4096, 250);
    for (int i = 0; i < 3; ++i) {
        const events::Event e{"e" + std::to_string(i), 1700000000u + static_cast<std::uint64_t>(i), "c1",
                              "VideoMotion", true};
        std::filesystem::create_directories(e.thumb_path()->parent_path());
        ASSERT_TRUE(tarvo::testing::write_file(*e.thumb_path(), slow));
        events::append(e);
    }
    store::Store s;
    s.cameras = {camera("c1", "Garagem")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(std::move(s))));
    click("nav-ev");
    std::vector<QQuickItem*> pictures;
    for (int i = 0; i < 3; ++i) {
        const QString row = QString("ev-e%1").arg(i);
        ASSERT_TRUE(wait_shown(row)) << row.toStdString();
        pictures.push_back(find(item(row), "ev-picture"));
        ASSERT_TRUE(pictures.back());
    }
    const auto ready = [&] {
        int n = 0;
        for (QQuickItem* p : pictures) n += p->property("status").toInt() == 1;  // Ready
        return n;
    };
    ASSERT_TRUE(wait_for_layout(window));

    const bool hidden = tarvo->sidebar_hidden();
    x_key(window, 0x5c, Qt::ControlModifier);  // Ctrl+\: the sidebar
    ASSERT_TRUE(wait_for([&] { return tarvo->sidebar_hidden() != hidden; }));
    EXPECT_LT(ready(), 3);
    ASSERT_TRUE(wait_for([&] { return ready() == 3; }, 120000));
    for (QQuickItem* p : pictures) expect_bounded_cover(p, {4096, 4096}, 160);
}

TEST_F(EventsWindow, DashboardMiniaturesShowTheDevicesPictures) {
    ASSERT_NO_FATAL_FAILURE(start_device());
    store::Store s;
    s.cameras = {on_device("a", "Portão", 1), on_device("b", "Garagem", 3), camera("x", "Endereço próprio")};
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "a", {0, 0, 6, 6}), tile("t2", "b", {6, 0, 6, 6}), tile("t3", "x", {0, 6, 12, 6})};
    s.dashboards = {d};
    ASSERT_NO_FATAL_FAILURE(open(with_passwords(std::move(s))));
    ASSERT_EQ(tarvo->page, Page::dashboards());
    ASSERT_TRUE(wait_for([&] { return tarvo->thumbs.size() == 2; }, 15000));
    // Every miniature tile with a thumbnail shows it; the camera with its
    // own address has none.
    auto* mini = qobject_cast<app::MiniatureView*>(find(item("dmini-d1"), "dmini-tiles"));
    ASSERT_TRUE(mini);
    auto with_picture = [&] {
        std::vector<QVariantMap> out;
        for (int i = 0; i < mini->count(); ++i) {
            const QVariantMap t = mini->tileAt(i);
            if (!t.value("picture").toSize().isEmpty()) out.push_back(t);
        }
        return out;
    };
    ASSERT_TRUE(wait_for([&] { return mini->count() == 3 && with_picture().size() == 2; }, 15000));
    EXPECT_TRUE(mini->tileAt(2).value("picture").toSize().isEmpty());
    const QImage screen = save_screen(window, "dashboards-thumbnails");
    // Channel 1 is red, channel 3 blue.
    std::vector<QColor> colours;
    for (const QVariantMap& t : with_picture()) {
        const QPointF c = mini->mapToScene(t.value("box").toRectF().center());
        colours.push_back(screen.pixelColor((c * screen.devicePixelRatio()).toPoint()));
    }
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_GT(colours[0].red(), 200) << colours[0].name().toStdString();
    EXPECT_GT(colours[1].blue(), 200) << colours[1].name().toStdString();
}

}  // namespace
