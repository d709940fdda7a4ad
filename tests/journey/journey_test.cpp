// The whole program as a person uses it on a fresh machine, driven only
// through its window (mouse and keys on items found by objectName) against
// two simulated devices on the loopback network:
//
//   127.0.0.2  camera VIP-1230: discovery reply, HTTP on port 80 (events and
//              snapshots), RTSP on port 554
//   127.0.0.3  recorder NVD-1404 (class NVR): discovery reply, HTTP on port
//              80 serving four channel titles, RTSP on port 554
//
// Each device has its own password, digest authentication on HTTP and RTSP.
// The program starts from an empty HOME and an empty keyring, finds both
// devices, adds the camera, imports the recorder's channels, builds a
// dashboard, receives a motion event, is closed with the window's close
// button and started again from the same HOME and keyring, and finally sees
// the recorder's streams fail and come back. Every step leaves a screenshot
// in <build>/screens/journey-*.png.
//
// The test runs itself again in a child process inside a session bus with a
// keyring of its own (the suite's keyring is shared with other tests), and
// the child moves into a network namespace of its own before anything else:
// the dialog's scan then reaches only these simulators, and the devices can
// listen on their usual ports.
// Before any Qt header: glib names a member "signals", a word Qt defines.
#include "platform/keychain/child_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>

#include "app/tarvo.h"
#include "app/shell/ui.h"
#include "peers/discovery_sim.h"
#include "platform/keychain/keychain.h"
#include "support/device_sim.h"
#include "support/private_network.h"
#include "support/rtsp_server.h"
#include "ui_support.h"
#include "window_manager.h"

using namespace tarvo_test;
using namespace std::chrono_literals;
using tarvo::testing::DeviceSim;
using tarvo::testing::DiscoverySim;
using tarvo::testing::RtspServer;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCameraIp = "127.0.0.2";
constexpr const char* kRecorderIp = "127.0.0.3";
constexpr const char* kCameraPassword = "Cam-4417-segredo";
constexpr const char* kRecorderPassword = "Nvr-9032-segredo";
const QString kCameraName = QStringLiteral("VIP-1230");
const QStringList kChannelNames = {QStringLiteral("Portão"), QStringLiteral("Garagem"), QStringLiteral("Quintal"),
                                   QStringLiteral("Entrada")};

// Waits, generous for a loaded machine: a scan lasts 4 s, a stream's first
// picture needs its session and a key frame, a stream that failed retries
// after up to 15 s.
constexpr int kUiMs = 20000;
constexpr int kNetMs = 45000;
constexpr int kRetryMs = 60000;

bool until(const std::function<bool()>& cond, int ms = kUiMs) { return tarvo_test::wait_for(cond, ms); }

// ---------------------------------------------------------------- devices

std::string dh_reply(const std::string& ip, const std::string& model, const std::string& cls) {
    return tarvo::testing::dhip_frame(R"({"method":"client.notifyDevInfo","params":{"deviceInfo":{)"
                                      R"("Vendor":"Intelbras","DeviceType":")" + model + R"(","DeviceClass":")" +
                                      cls + R"(","HttpPort":80,"IPv4Address":{"IPAddress":")" + ip + R"("}}}})");
}

struct Device {
    std::unique_ptr<RtspServer> rtsp;
    std::unique_ptr<DeviceSim> http;
};

// One device at `ip`: RTSP on 554 and HTTP on 80, both asking for `password`.
Device start_device(const std::string& ip, const std::string& password) {
    Device d;
    // 16:9 pictures are drawn at their own aspect in every place.
    auto rtsp = RtspServer::start({.width = 320, .height = 180, .fps = 10, .auth = "digest", .user = "admin",
                                   .password = password, .port = 554, .address = ip});
    EXPECT_TRUE(rtsp) << rtsp.error().text();
    if (rtsp) d.rtsp = std::move(*rtsp);
    auto http = DeviceSim::start({.auth = "digest", .user = "admin", .password = password, .port = 80, .address = ip});
    EXPECT_TRUE(http) << http.error().text();
    if (http) d.http = std::move(*http);
    return d;
}

// ------------------------------------------------------------ the window

// videotestsrc's colour bars: seven bars over the top two thirds.
const QColor kBars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};

bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QRectF scene_rect(QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }

// Every item below `root` in the visual tree whose objectName is `prefix`
// followed by the value of its property `key` (cards, tiles, rows).
void collect(QQuickItem* root, const QString& prefix, const char* key, std::vector<QQuickItem*>& out) {
    if (!root) return;
    const QVariant id = root->property(key);
    if (id.isValid() && root->objectName() == prefix + id.toString() && root->isVisible()) out.push_back(root);
    for (QQuickItem* child : root->childItems()) collect(child, prefix, key, out);
}

// The first text shown in or below `item`.
QString text_in(QQuickItem* item) {
    if (!item) return {};
    const QVariant t = item->property("text");
    if (t.isValid() && t.typeId() == QMetaType::QString) return t.toString();
    for (QQuickItem* child : item->childItems())
        if (QString s = text_in(child); !s.isEmpty()) return s;
    return {};
}

class Program {
public:
    // The program's start-up: the root view loads HOME's configuration and
    // the keyring, then the window opens over it.
    void start() {
        qt_app();
        tarvo_ = app::Tarvo::create();
        engine_ = std::make_unique<QQmlApplicationEngine>();
        app::init_engine(*engine_);
        window = app::open_main_window(*engine_, *tarvo_);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kUiMs));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, kUiMs));
    }
    // What is left once the window has closed: the program ends.
    void end() {
        engine_.reset();
        tarvo_.reset();
        window = nullptr;
    }

    QQuickItem* item(const QString& name) { return find(window, name); }
    bool shown(const QString& name) { return tarvo_test::shown(window, name); }
    bool wait_shown(const QString& name, int ms = kUiMs) { return until([&] { return shown(name); }, ms); }
    bool wait_gone(const QString& name, int ms = kUiMs) { return until([&] { return !shown(name); }, ms); }
    void click(const QString& name) {
        QQuickItem* it = item(name);
        ASSERT_NE(it, nullptr) << name.toStdString();
        tarvo_test::click(window, it);
    }
    void click(QQuickItem* it) { tarvo_test::click(window, it); }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    QString text(const QString& name) { return text_in(item(name)); }

    std::vector<QQuickItem*> all(const QString& prefix, const char* key) {
        std::vector<QQuickItem*> out;
        collect(window->contentItem(), prefix, key, out);
        return out;
    }
    std::vector<QQuickItem*> cards() { return all("card-", "cameraId"); }
    std::vector<QQuickItem*> tiles() { return all("tile-", "tileId"); }
    QQuickItem* card(const QString& name) {
        for (QQuickItem* c : cards())
            if (c->property("name").toString() == name) return c;
        return nullptr;
    }
    QQuickItem* tile(const QString& label) {
        for (QQuickItem* t : tiles())
            if (t->property("label").toString() == label) return t;
        return nullptr;
    }
    QStringList card_names() {
        QStringList names;
        for (QQuickItem* c : cards()) names << c->property("name").toString();
        names.sort();
        return names;
    }

    QImage grab() {
        QImage img = window->grabWindow();
        if (img.devicePixelRatio() != 1.0) img = img.scaled(window->size());
        return img.convertToFormat(QImage::Format_RGB32);
    }
    void screen(const QString& step) { save_screen(window, "journey-" + step); }

    // The picture of a video view drawn in `holder` (a card, a tile, the
    // camera page): 16:9, fitted and centred in the view.
    QRectF picture(QQuickItem* holder) {
        QQuickItem* surface = find(holder, QStringLiteral("video-surface"));
        QQuickItem* video = surface ? surface->parentItem() : nullptr;
        if (!video) return {};
        const double w = video->width(), h = video->height();
        const double fw = std::min(w, h * 16 / 9), fh = fw * 9 / 16;
        return QRectF(video->mapToScene({(w - fw) / 2, (h - fh) / 2}), QSizeF(fw, fh));
    }
    bool bars_in(const QImage& img, const QRectF& r) {
        if (r.isEmpty()) return false;
        for (int i = 0; i < 7; ++i) {
            const QPoint p = QPointF(r.x() + (i + 0.5) * r.width() / 7, r.y() + 0.3 * r.height()).toPoint();
            if (!near(img.pixelColor(p), kBars[i])) return false;
        }
        return true;
    }
    // Whether every holder shows the live test picture, without overlay.
    bool live(const std::vector<QQuickItem*>& holders, int ms = kNetMs) {
        const bool ok = until(
            [&] {
                const QImage img = grab();
                for (QQuickItem* h : holders) {
                    if (!h || !overlay(h).isEmpty() || !bars_in(img, picture(h))) return false;
                }
                return true;
            },
            ms);
        if (!ok) screen("failed");
        return ok;
    }
    // The status overlay's icon over the holder's picture, or "" when none shows.
    QString overlay(QQuickItem* holder) {
        QQuickItem* o = find(holder, QStringLiteral("video-overlay"));
        if (!o || !o->isVisible()) return {};
        QQuickItem* icon = find(o, QStringLiteral("video-overlay-icon"));
        return icon ? icon->property("name").toString() : QStringLiteral("?");
    }
    QString overlay_text(QQuickItem* holder) {
        QQuickItem* o = find(holder, QStringLiteral("video-overlay"));
        return o && o->isVisible() ? text_in(find(o, QStringLiteral("video-overlay-text"))) : QString();
    }

    QQuickWindow* window = nullptr;

private:
    std::unique_ptr<app::Tarvo> tarvo_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
};

// Where a tile is and what it shows, as the wall draws it.
struct Placed {
    int x, y, w, h;
    QString quality;
    bool operator==(const Placed&) const = default;
};

std::map<QString, Placed> layout(Program& w) {
    std::map<QString, Placed> out;
    for (QQuickItem* t : w.tiles()) {
        out[t->property("label").toString()] = {t->property("cellX").toInt(), t->property("cellY").toInt(),
                                                t->property("cellW").toInt(), t->property("cellH").toInt(),
                                                t->property("quality").toString()};
    }
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ------------------------------------------------------------ the steps

class Journey {
public:
    Journey(Device& camera, Device& recorder) : camera_(camera), recorder_(recorder) {}

    void first_start() {
        ASSERT_NO_FATAL_FAILURE(w.start());
        ASSERT_TRUE(w.wait_shown("page-cameras"));
        ASSERT_TRUE(w.wait_shown("add-empty"));
        EXPECT_TRUE(w.cards().empty());
        w.screen("1-empty");
    }

    void add_the_camera() {
        EXPECT_EQ(w.text("add-cam"), "Adicionar");
        w.click("add-cam");
        ASSERT_TRUE(w.wait_shown("dialog"));
        // The scan lists both devices.
        ASSERT_TRUE(w.wait_shown(QStringLiteral("found-%1").arg(kCameraIp), kNetMs));
        ASSERT_TRUE(w.wait_shown(QStringLiteral("found-%1").arg(kRecorderIp), kNetMs));
        w.screen("2-scan");

        // Ticking the camera fills the form and puts the cursor in the password.
        w.click(QStringLiteral("found-%1").arg(kCameraIp));
        EXPECT_TRUE(w.item(QStringLiteral("found-%1").arg(kCameraIp))->property("ticked").toBool());
        ASSERT_TRUE(until([&] { return w.item("in-password") && w.item("in-password")->hasActiveFocus(); }));
        EXPECT_EQ(QQmlProperty::read(w.item("in-host"), "text").toString(), kCameraIp);
        EXPECT_EQ(QQmlProperty::read(w.item("in-name"), "text").toString(), kCameraName);
        w.type(kCameraPassword);

        w.click("test");
        ASSERT_TRUE(until([&] { return w.text("status-text").startsWith(QStringLiteral("Conectado · ")); }, kNetMs))
            << w.text("status-text").toStdString();
        w.screen("2-tested");

        w.click("save");
        ASSERT_TRUE(w.wait_gone("dialog"));
        ASSERT_TRUE(w.wait_shown("page-cameras"));
        ASSERT_TRUE(until([&] { return w.card(kCameraName); }));
        EXPECT_EQ(w.cards().size(), 1u);
        ASSERT_TRUE(w.live({w.card(kCameraName)})) << w.overlay_text(w.card(kCameraName)).toStdString();
        w.screen("2-saved");
    }

    void import_the_recorder() {
        w.click("add-cam");
        ASSERT_TRUE(w.wait_shown("dialog"));
        w.click("in-host");
        w.type(kRecorderIp);
        // The typed address is the recorder the scan found: it can be imported.
        ASSERT_TRUE(w.wait_shown("import", kNetMs));
        EXPECT_TRUE(w.shown(QStringLiteral("known-%1").arg(kCameraIp))) << "the camera shows as added";
        w.click("in-password");
        w.type(kRecorderPassword);
        w.screen("3-recorder");

        w.click("import");
        ASSERT_TRUE(w.wait_gone("dialog", kNetMs)) << w.text("status-text").toStdString();
        ASSERT_TRUE(until([&] { return w.cards().size() == 5; }));
        QStringList want = kChannelNames;
        want << kCameraName;
        want.sort();
        EXPECT_EQ(w.card_names(), want);
        EXPECT_TRUE(w.live(w.cards()));
        w.screen("3-imported");
    }

    void build_a_dashboard() {
        w.click("nav-dash");
        ASSERT_TRUE(w.wait_shown("new-empty"));
        w.click("new-empty");
        ASSERT_TRUE(w.wait_shown("pick"));  // a new dashboard opens in edit mode
        for (const QString& name : {kCameraName, kChannelNames[0], kChannelNames[1]}) {
            w.click("pick");
            ASSERT_TRUE(w.wait_shown("picker"));
            QQuickItem* row = nullptr;
            ASSERT_TRUE(until([&] {
                for (QQuickItem* r : w.all("pick-", "cameraId"))
                    if (r->property("name").toString() == name) row = r;
                return row != nullptr;
            }));
            w.click(row);
            ASSERT_TRUE(until([&] { return w.tile(name); })) << name.toStdString();
        }
        // Side by side along the top.
        EXPECT_EQ(layout(w)[kChannelNames[1]], (Placed{8, 0, 4, 4, "auto"}));

        // The third tile dragged four cells down by its move surface.
        QQuickItem* third = w.tile(kChannelNames[1]);
        const QString mover = "mover-" + third->property("tileId").toString();
        ASSERT_TRUE(w.wait_shown(mover));
        const QPoint from = centre(w.item(mover)).toPoint();
        const QPoint to = from + QPoint(0, qRound(scene_rect(w.item("grid")).height() / 12 * 4));
        QTest::mousePress(w.window, Qt::LeftButton, {}, from);
        QTest::mouseMove(w.window, from + (to - from) / 2);
        QTest::mouseMove(w.window, to);
        QTest::mouseRelease(w.window, Qt::LeftButton, {}, to);
        EXPECT_TRUE(until([&] { return layout(w)[kChannelNames[1]] == Placed{8, 4, 4, 4, "auto"}; }));
        w.click("done");
        ASSERT_TRUE(w.wait_gone(mover));

        // The first channel's tile switched to the main stream from its menu.
        QTest::mouseClick(w.window, Qt::RightButton, {}, centre(w.tile(kChannelNames[0])).toPoint());
        ASSERT_TRUE(w.wait_shown("m-main"));
        w.click("m-main");
        EXPECT_TRUE(until([&] { return layout(w)[kChannelNames[0]].quality == "Main"; }));
        ASSERT_TRUE(w.live(w.tiles()));
        EXPECT_EQ(w.tiles().size(), 3u);
        dashboard_ = layout(w);
        w.screen("4-dashboard");
    }

    void receive_a_motion_event() {
        // The camera's watcher is attached; the camera reports motion.
        ASSERT_TRUE(camera_.http->wait_open_streams(1, std::chrono::milliseconds(kNetMs)));
        EXPECT_FALSE(w.shown("nav-ev-badge"));
        camera_.http->event("Code=VideoMotion;action=Start;index=0");
        ASSERT_TRUE(w.wait_shown("nav-ev-badge", kNetMs));
        EXPECT_EQ(w.text("nav-ev-badge"), "1");
        w.screen("5-badge");

        w.click("nav-ev");
        ASSERT_TRUE(until([&] { return rows().size() == 1; }));
        EXPECT_TRUE(w.wait_gone("nav-ev-badge"));
        QQuickItem* row = rows().front();
        event_id_ = row->objectName();
        EXPECT_TRUE(text_of_row(row).contains("Movimento")) << text_of_row(row).join('|').toStdString();
        EXPECT_TRUE(text_of_row(row).contains(kCameraName));
        // The snapshot the device served for channel 1 (red) is in the row.
        QQuickItem* thumb = find(row, QStringLiteral("ev-thumb"));
        ASSERT_NE(thumb, nullptr);
        EXPECT_TRUE(until([&] {
            return near(w.grab().pixelColor(scene_rect(thumb).center().toPoint()), QColor(255, 0, 0), 60);
        })) << "no snapshot in the event row";
        w.screen("5-events");

        w.click(row);
        ASSERT_TRUE(w.wait_shown("page-camera"));
        EXPECT_EQ(w.text("camera-name"), kCameraName);
        EXPECT_TRUE(w.live({w.item("page-camera")}));
        w.screen("5-camera");
    }

    void close_and_start_again(const fs::path& home) {
        ASSERT_TRUE(press_close_button(w.window));
        ASSERT_TRUE(until([&] { return !w.window->isVisible(); })) << "the close button did not close the window";
        w.end();
        // The camera's event stream closed with the program.
        ASSERT_TRUE(camera_.http->wait_open_streams(0, std::chrono::milliseconds(kNetMs)));

        // What the first run left: the configuration and the event in files,
        // the passwords in the keyring and in no file at all.
        const fs::path data = home / ".local/share/Tarvo";
        EXPECT_TRUE(fs::is_regular_file(data / "config.json"));
        EXPECT_TRUE(fs::is_regular_file(data / "events.jsonl"));
        for (const auto& f : fs::recursive_directory_iterator(home)) {
            if (!f.is_regular_file()) continue;
            const std::string bytes = read_file(f.path());
            EXPECT_EQ(bytes.find(kCameraPassword), std::string::npos) << f.path();
            EXPECT_EQ(bytes.find(kRecorderPassword), std::string::npos) << f.path();
        }
        const auto vault = tarvo::keychain::secret_service()->read("app.tarvo", "cameras");
        ASSERT_TRUE(vault.status.ok()) << vault.status.message;
        EXPECT_NE(vault.data.find(kCameraPassword), std::string::npos);
        EXPECT_NE(vault.data.find(kRecorderPassword), std::string::npos);

        ASSERT_NO_FATAL_FAILURE(w.start());
        // With a dashboard stored, the program starts on the dashboards page.
        ASSERT_TRUE(w.wait_shown("page-dashboards"));
        // Recents: the camera opened last, then the dashboard.
        ASSERT_TRUE(until([&] { return recents().size() == 2; }));
        EXPECT_EQ(recents(), (QStringList{kCameraName, QStringLiteral("Dashboard 1")}));
        w.screen("6-restart");

        // The camera's watcher runs again with the keyring's password: a new
        // motion event arrives, above the first one read back from the log.
        EXPECT_FALSE(w.shown("nav-ev-badge"));
        ASSERT_TRUE(camera_.http->wait_open_streams(1, std::chrono::milliseconds(kNetMs)))
            << "the camera's event stream was not opened again";
        camera_.http->event("Code=VideoMotion;action=Start;index=0");
        ASSERT_TRUE(w.wait_shown("nav-ev-badge", kNetMs));
        EXPECT_EQ(w.text("nav-ev-badge"), "1");
        w.click("nav-ev");
        ASSERT_TRUE(until([&] { return rows().size() == 2; }));
        EXPECT_EQ(rows_in_order().back()->objectName(), event_id_);
        for (QQuickItem* row : rows()) EXPECT_TRUE(text_of_row(row).contains(kCameraName));

        // Every camera plays again: the passwords came from the keyring.
        w.click("nav-cam");
        ASSERT_TRUE(until([&] { return w.cards().size() == 5; }));
        EXPECT_TRUE(w.live(w.cards()));
        w.screen("6-cameras");

        // The dashboard as it was left.
        w.click("nav-dash");
        std::vector<QQuickItem*> dcards;
        ASSERT_TRUE(until([&] { return !(dcards = w.all("dcard-", "dashId")).empty(); }));
        w.click(dcards.front());
        ASSERT_TRUE(until([&] { return w.tiles().size() == 3; }));
        EXPECT_EQ(layout(w), dashboard_);
        EXPECT_TRUE(w.live(w.tiles()));
        w.screen("6-dashboard");
    }

    void recorder_fails_and_returns() {
        QQuickItem* camera_tile = w.tile(kCameraName);
        std::vector<QQuickItem*> recorder_tiles = {w.tile(kChannelNames[0]), w.tile(kChannelNames[1])};
        recorder_.rtsp->stop();
        EXPECT_TRUE(until(
            [&] {
                return std::all_of(recorder_tiles.begin(), recorder_tiles.end(),
                                   [&](QQuickItem* t) { return w.overlay(t) == "video-off"; });
            },
            kNetMs))
            << w.overlay(recorder_tiles[0]).toStdString() << " " << w.overlay(recorder_tiles[1]).toStdString();
        for (QQuickItem* t : recorder_tiles) EXPECT_FALSE(w.overlay_text(t).isEmpty());
        EXPECT_TRUE(w.overlay(camera_tile).isEmpty()) << "the camera's own stream is not touched";
        w.screen("7-failed");

        ASSERT_TRUE(recorder_.rtsp->restart());
        EXPECT_TRUE(w.live(w.tiles(), kRetryMs)) << w.overlay_text(recorder_tiles[0]).toStdString();
        w.screen("7-back");
    }

    void end() { w.end(); }

private:
    std::vector<QQuickItem*> rows() {
        std::vector<QQuickItem*> out;
        for (QQuickItem* r : w.all("ev-", "eventId")) out.push_back(r);
        return out;
    }
    std::vector<QQuickItem*> rows_in_order() {
        std::vector<QQuickItem*> out = rows();
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return scene_rect(a).y() < scene_rect(b).y(); });
        return out;
    }
    static void texts(QQuickItem* it, QStringList& out) {
        const QVariant t = it->property("text");
        if (t.isValid() && t.typeId() == QMetaType::QString && !t.toString().isEmpty()) out << t.toString();
        for (QQuickItem* c : it->childItems()) texts(c, out);
    }
    static QStringList text_of_row(QQuickItem* row) {
        QStringList out;
        texts(row, out);
        return out;
    }
    QStringList recents() {
        std::vector<QQuickItem*> rows = w.all("recent-", "recentId");
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList names;
        for (QQuickItem* r : rows) names << r->property("name").toString();
        return names;
    }

    Program w;
    Device& camera_;
    Device& recorder_;
    std::map<QString, Placed> dashboard_;
    QString event_id_;
};

// The child's part: a private network, a fresh HOME, the devices, the steps.
void journey() {
    auto ns = tarvo::testing::NetNamespace::create(tarvo::testing::NetNamespace::Kind::loopback);
    ASSERT_TRUE(ns) << ns.error().text();
    // Before any thread or child process exists: all of them inherit it.
    ASSERT_TRUE((*ns)->enter());

    QTemporaryDir home_dir;
    ASSERT_TRUE(home_dir.isValid());
    ::setenv("HOME", home_dir.path().toUtf8().constData(), 1);
    // The data and cache folders inside that HOME, where the search for
    // passwords below looks.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    const fs::path home = home_dir.path().toStdString();
    ASSERT_TRUE(tarvo::keychain::secret_service()->read("app.tarvo", "cameras").status.not_found())
        << "the keyring starts empty";

    Device camera = start_device(kCameraIp, kCameraPassword);
    Device recorder = start_device(kRecorderIp, kRecorderPassword);
    ASSERT_TRUE(camera.rtsp && camera.http && recorder.rtsp && recorder.http);
    std::string titles;
    for (int i = 0; i < kChannelNames.size(); ++i)
        titles += "table.ChannelTitle[" + std::to_string(i) + "].Name=" + kChannelNames[i].toStdString() + "\r\n";
    recorder.http->titles(titles);
    auto discovery = DiscoverySim::start({
        {.address = kCameraIp, .dh_reply = dh_reply(kCameraIp, kCameraName.toStdString(), "IPC")},
        {.address = kRecorderIp, .dh_reply = dh_reply(kRecorderIp, "NVD-1404", "NVR")},
    });
    ASSERT_TRUE(discovery) << discovery.error().text();

    Journey j(camera, recorder);
    ASSERT_NO_FATAL_FAILURE(j.first_start());
    ASSERT_NO_FATAL_FAILURE(j.add_the_camera());
    ASSERT_NO_FATAL_FAILURE(j.import_the_recorder());
    ASSERT_NO_FATAL_FAILURE(j.build_a_dashboard());
    ASSERT_NO_FATAL_FAILURE(j.receive_a_motion_event());
    ASSERT_NO_FATAL_FAILURE(j.close_and_start_again(home));
    ASSERT_NO_FATAL_FAILURE(j.recorder_fails_and_returns());
    j.end();
}

TEST(Journey, FromFirstStartToARestartAndARecorderThatComesBack) {
    if (testing_support::in_child()) {
        journey();
        return;
    }
    // The keyring daemon keeps its files in a HOME of its own, apart from
    // the program's, whose files the test searches for passwords.
    QTemporaryDir keyring_home, runtime;
    ASSERT_TRUE(keyring_home.isValid() && runtime.isValid());
    EXPECT_TRUE(testing_support::run_in_child({{"HOME", keyring_home.path().toStdString()},
                                               {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
                                               {"DISPLAY", ""}},
                                              testing_support::private_keyring_session()));
}

}  // namespace
