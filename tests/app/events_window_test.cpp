// The events page and the dashboards' thumbnails in the real window, with
// the device peer as the cameras' device: an event it sends is counted on
// the sidebar's badge, listed with its snapshot and opens its camera; the
// list shows the newest 300 events in local time; the dashboard miniatures
// show the device's pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QQmlProperty>
#include <QStyleHints>
#include <QTest>

#include "app/event_time.h"
#include "app/miniature_view.h"
#include "app_fixture.h"
#include "device_pictures.h"
#include "support/device_sim.h"
#include "support/jpeg_files.h"
#include "ui_support.h"

using namespace tarvo_test;
using namespace std::chrono_literals;
using app::EventList;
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


// The list of the events page as events keep coming, each of its own
// camera ("cam-" and the event's id), with the pointer resting or away.
class EventFeed : public EventsWindow {
protected:
    // The page over `logged` events from the log, e0 the oldest.
    void open_page(int logged, bool sidebar_hidden = false) {
        for (int i = 0; i < logged; ++i) events::append(event("e" + std::to_string(i)));
        store::Store s;
        s.sidebar_hidden = sidebar_hidden;
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(std::move(s))));
        tarvo->go(Page::events());
        // The list makes its rows as it lays them out: the first before the second.
        ASSERT_TRUE(wait_shown("ev-e" + QString::number(logged - 1)));
        ASSERT_TRUE(wait_shown("ev-e" + QString::number(logged - 2)));
        ASSERT_TRUE(wait_for_layout(window));
        list = item("events");
        ASSERT_TRUE(list);
    }
    static events::Event event(const std::string& id) {
        return {id, 1700000000u, "cam-" + id, "VideoMotion", false};
    }
    // Sends the event as a watcher does and waits until the root view has it
    // and the window has drawn a frame after the list took it (or refused it).
    bool feed(const std::string& id) {
        if (!tarvo->event_sender().send(event(id))) return false;
        EventList* list_model = tarvo->event_list_model();
        const bool taken = wait_for([&] {
            return !tarvo->events.empty() && tarvo->events.front().id == id &&
                   ((list_model->count() > 0 && list_model->rows().front().id == id) || list_model->waiting());
        });
        return taken && wait_for_layout(window);
    }
    bool feed_many(const std::string& prefix, int n) {
        for (int i = 0; i < n; ++i)
            if (!feed(prefix + std::to_string(i))) return false;
        return true;
    }
    // The rows wholly or partly in the list's view, by name, with their
    // place in the window.
    std::map<QString, qreal> rows_in_view() {
        std::map<QString, qreal> out;
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* row : content->childItems()) {
            if (!row->objectName().startsWith("ev-") || !row->isVisible()) continue;
            const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            if (r.intersects(view)) out[row->objectName()] = r.y();
        }
        return out;
    }
    // The row shown for an event (a row kept for reuse may still bear the
    // name of the event it showed last).
    QQuickItem* row(const QString& name) {
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* r : content->childItems())
            if (r->objectName() == name && r->isVisible()) return r;
        return nullptr;
    }
    // The keyboard's focus is on that row, which shows its ring.
    bool ring_on(const QString& name) {
        QQuickItem* f = window->activeFocusItem();
        return f && f->objectName() == name && f->isVisible() && QQmlProperty::read(f, "visualFocus").toBool();
    }
    // The name of the row under the window point `p`.
    QString row_at(QPointF p) {
        for (const auto& [name, y] : rows_in_view()) {
            QQuickItem* r = row(name);
            if (r && r->mapRectToScene(QRectF(0, 0, r->width(), r->height())).contains(p)) return name;
        }
        return {};
    }
    void rest_pointer(QPointF p) {
        QTest::mouseMove(window, p.toPoint());
        ASSERT_TRUE(wait_for_layout(window));
    }
    // A point of the sidebar, away from the list.
    QPointF away() { return centre(item("nav-cam")); }
    void scroll_to(qreal content_y) {
        list->setProperty("contentY", list->property("originY").toReal() + content_y);
        ASSERT_TRUE(wait_for_layout(window));
    }
    bool at_top() { return list->property("atYBeginning").toBool(); }
    // The camera opened by a click at `p`.
    std::string click_at(QPointF p) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p.toPoint());
        return wait_for([&] { return tarvo->page.kind == Page::Kind::Camera; }) ? tarvo->page.id : "<none>";
    }

    QQuickItem* list = nullptr;
};

TEST_F(EventFeed, APointerRestingOnARowKeepsItThereAndTheClickOpensIt) {
    ASSERT_NO_FATAL_FAILURE(open_page(20));
    // At the top, on the second row.
    ASSERT_TRUE(at_top());
    const QPointF p = centre(row("ev-e18"));
    ASSERT_NO_FATAL_FAILURE(rest_pointer(p));
    const std::map<QString, qreal> before = rows_in_view();
    ASSERT_TRUE(before.contains("ev-e18"));

    ASSERT_TRUE(feed_many("n", 5));
    EXPECT_EQ(rows_in_view(), before);
    EXPECT_EQ(row_at(p), "ev-e18");
    // The new rows came in above, out of view.
    EXPECT_EQ(tarvo->event_list_model()->rows().front().id, "n4");
    EXPECT_FALSE(at_top());
    EXPECT_EQ(click_at(p), "cam-e18");
}

// Scrolled away from the top, with the pointer on a row or away, the rows in
// view stay where they are as events come; at the tail of a full list the
// oldest rows do not leave from under the view: those events wait and come
// in once the view is elsewhere.
TEST_F(EventFeed, ScrolledAwayFromTheTopTheRowsInViewStayPut) {
    struct Case {
        const char* name;
        int logged;
        bool to_end;       // else 40 px down, the first row partly in view
        bool pointer_on;   // on the last row wholly in view, else on the sidebar
    };
    const Case cases[] = {
        {"a little down, pointer away", 20, false, false},
        {"a little down, pointer on a row", 20, false, true},
        {"the end of a full list, pointer away", 300, true, false},
        {"the end of a full list, pointer on a row", 300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(home.data() / "events.jsonl");
        ASSERT_NO_FATAL_FAILURE(open_page(c.logged));
        if (c.to_end) {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            ASSERT_TRUE(wait_shown("ev-e0"));
            ASSERT_TRUE(wait_for_layout(window));
        } else {
            ASSERT_NO_FATAL_FAILURE(scroll_to(40));
        }
        std::map<QString, qreal> before = rows_in_view();
        ASSERT_GE(before.size(), 3u);
        // The second-to-last row in view is wholly in view.
        const QString target = std::prev(before.end(), 2)->first;
        const QPointF p = c.pointer_on ? centre(row(target)) : away();
        ASSERT_NO_FATAL_FAILURE(rest_pointer(p));
        before = rows_in_view();

        ASSERT_TRUE(feed_many("n", 4));
        EXPECT_EQ(rows_in_view(), before);
        if (c.to_end) {
            // Until the view leaves the tail, nothing new comes in.
            EXPECT_EQ(tarvo->event_list_model()->rows().back().id, "e0");
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            ASSERT_TRUE(wait_for([&] { return tarvo->event_list_model()->rows().front().id == "n3"; }));
            EXPECT_EQ(tarvo->event_list_model()->count(), 300);
        } else {
            EXPECT_EQ(tarvo->event_list_model()->rows().front().id, "n3");
            EXPECT_EQ(click_at(centre(row(target))), "cam-" + target.mid(3).toStdString());
        }
        ASSERT_NO_FATAL_FAILURE(TearDown());
    }
}

TEST_F(EventFeed, AtTheTopWithThePointerAwayTheNewestShowsFirst) {
    ASSERT_NO_FATAL_FAILURE(open_page(20));
    // Held while the pointer rests on the list...
    ASSERT_NO_FATAL_FAILURE(rest_pointer(centre(row("ev-e18"))));
    ASSERT_TRUE(feed("n0"));
    ASSERT_TRUE(wait_for([&] { return !at_top(); }));
    // ...and no longer once it has gone and the list is back at its top.
    ASSERT_NO_FATAL_FAILURE(rest_pointer(away()));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(wait_for_layout(window));
    const qreal top = list->mapToScene(QPointF(0, 0)).y();
    for (const std::string id : {"n1", "n2", "n3"}) {
        ASSERT_TRUE(feed(id));
        const QString name = QString::fromStdString("ev-" + id);
        ASSERT_TRUE(wait_shown(name));
        EXPECT_EQ(row(name)->mapToScene(QPointF(0, 0)).y(), top) << id;
        EXPECT_TRUE(at_top());
    }
}



// X keysyms of the keys the list answers.
constexpr unsigned kUp = 0xff52, kDown = 0xff54, kHome = 0xff50, kEnd = 0xff57, kPageUp = 0xff55,
                   kPageDown = 0xff56, kReturn = 0xff0d, kSpace = 0x20;

// Each notch scrolls one desktop wheel step, and quick notches add up
// without momentum.
TEST_F(EventFeed, TheWheelScrollsTheListByStepsWithoutMomentum) {
    ASSERT_NO_FATAL_FAILURE(open_page(60));
    const qreal step = QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
    const QPoint middle = centre(list).toPoint();
    EXPECT_EQ(wheel_distance(window, list, middle, 1), step);
    EXPECT_EQ(wheel_distance(window, list, middle, 5), 5 * step);
}

TEST_F(EventFeed, TheKeyboardMovesOverTheListAndOpensTheFocusedEvent) {
    ASSERT_NO_FATAL_FAILURE(open_page(40, /*sidebar_hidden=*/true));
    ASSERT_NO_FATAL_FAILURE(rest_pointer(centre(item("sidebar-show"))));
    auto key = [&](unsigned keysym, const QString& focus) {
        x_key(window, keysym);
        return wait_for([&] { return ring_on(focus); });
    };
    // The list scrolls to a focused row as it lays itself out again.
    auto in_view = [&](const QString& name) { return wait_for([&] { return rows_in_view().contains(name); }); };

    // One stop after the header's button, on the first row; out again both ways.
    ASSERT_TRUE(tab_to("sidebar-show"));
    ASSERT_TRUE(tab());
    EXPECT_TRUE(ring_on("ev-e39")) << focused().toStdString();
    ASSERT_TRUE(tab());
    EXPECT_FALSE(focused().startsWith("ev-")) << focused().toStdString();
    ASSERT_TRUE(tab(false));
    EXPECT_TRUE(ring_on("ev-e39")) << focused().toStdString();
    ASSERT_TRUE(tab(false));
    EXPECT_EQ(focused(), "sidebar-show");
    ASSERT_TRUE(tab());
    EXPECT_TRUE(ring_on("ev-e39")) << focused().toStdString();

    // Arrows, End and Home, each row brought into view.
    EXPECT_TRUE(key(kDown, "ev-e38"));
    EXPECT_TRUE(key(kDown, "ev-e37"));
    EXPECT_TRUE(key(kUp, "ev-e38"));
    EXPECT_TRUE(key(kEnd, "ev-e0"));
    EXPECT_TRUE(in_view("ev-e0"));
    EXPECT_TRUE(wait_for([&] { return !rows_in_view().contains("ev-e39"); }));
    EXPECT_TRUE(key(kUp, "ev-e1"));
    EXPECT_TRUE(key(kHome, "ev-e39"));
    EXPECT_TRUE(wait_for([&] { return at_top(); }));
    EXPECT_TRUE(key(kDown, "ev-e38"));

    // Page Down and Page Up scroll, the focus staying where it is; an arrow
    // brings the focused row's neighbour back into view.
    const qreal y0 = list->property("contentY").toReal();
    x_key(window, kPageDown);
    ASSERT_TRUE(wait_for([&] { return list->property("contentY").toReal() >= y0 + list->height() - 1; }));
    EXPECT_FALSE(rows_in_view().contains("ev-e38"));
    x_key(window, kPageUp);
    ASSERT_TRUE(wait_for([&] { return at_top(); }));
    x_key(window, kPageDown);
    ASSERT_TRUE(wait_for([&] { return !rows_in_view().contains("ev-e38"); }));
    EXPECT_TRUE(key(kDown, "ev-e37"));
    EXPECT_TRUE(in_view("ev-e37"));
    EXPECT_TRUE(key(kUp, "ev-e38"));

    // Events arriving leave the focus on its event.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(feed("n" + std::to_string(i)));
        EXPECT_TRUE(ring_on("ev-e38")) << focused().toStdString();
    }
    EXPECT_TRUE(key(kDown, "ev-e37"));

    x_key(window, kReturn);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::camera("cam-e37"); }));

    // Space opens the focused event too.
    tarvo->go(Page::events());
    ASSERT_TRUE(wait_shown("ev-e37"));
    list = item("events");
    ASSERT_TRUE(tab_to("sidebar-show"));
    ASSERT_TRUE(tab());
    EXPECT_TRUE(key(kDown, "ev-n1"));
    x_key(window, kSpace);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::camera("cam-n1"); }));
}


}  // namespace
