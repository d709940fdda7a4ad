// Names and device replies that look like markup are drawn as the characters
// they are, on every page that shows them, and never make the program fetch
// anything. One recorder on 127.0.0.5 carries the same markup in its
// discovery reply (device type), its channel title and an event code; a
// stored camera and a dashboard are named with it. The markup's image points
// at a listener on 127.0.0.9 that must never see a connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include <QFontMetricsF>
#include <QQmlProperty>
#include <QTest>

#include "app_fixture.h"
#include "peers/discovery_sim.h"
#include "support/device_sim.h"
#include "support/private_network.h"
#include "support/rtsp_server.h"
#include "ui_support.h"

using namespace tarvo_test;
using namespace std::chrono_literals;
using app::Page;
using tarvo::testing::DeviceSim;
using tarvo::testing::DiscoverySim;
using tarvo::testing::RtspServer;

namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "s3cret";
constexpr const char* kRecorder = "127.0.0.5";
// Shown in every text that carries the markup.
const QString kMarker = QStringLiteral("<b>Depósito</b>");

std::string json_escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A TCP listener that accepts nothing: whoever tries to fetch from it stays
// queued in its backlog, where connections() counts them.
class Listener {
public:
    explicit Listener(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    int connections() {
        int n = 0;
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
        return n;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class PlainText : public RootWindow {
protected:
    void SetUp() override {
        std::string why;
        if (!tarvo::testing::only_loopback_network(&why)) GTEST_SKIP() << why << "; run through scripts/test";
        ASSERT_NE(image.port(), 0) << "the image listener did not start";
        markup = "Fundos & <b>Depósito</b><img src=\"http://127.0.0.9:" + std::to_string(image.port()) + "/x.png\">";

        auto r = RtspServer::start({.width = 160, .height = 120, .auth = "digest", .user = kUser,
                                    .password = kPassword, .address = kRecorder});
        ASSERT_TRUE(r) << r.error().text();
        rtsp = std::move(*r);
        auto d = DeviceSim::start(
            {.auth = "digest", .user = kUser, .password = kPassword, .heartbeat = 0.5, .address = kRecorder});
        ASSERT_TRUE(d) << d.error().text();
        device = std::move(*d);
        device->titles("table.ChannelTitle[0].Name=" + markup + "\r\n");
        std::string json = R"({"params":{"deviceInfo":{"Vendor":"Intelbras","DeviceType":")" + json_escaped(markup) +
                           R"(","DeviceClass":"NVR","HttpPort":)" + std::to_string(device->port()) +
                           R"(,"IPv4Address":{"IPAddress":")" + kRecorder + R"("}}}})";
        // A '{' among the header's length bytes is a case of its own, not
        // this test's.
        if (json.size() % 256 == '{') json += ' ';
        auto s = DiscoverySim::start({{.address = kRecorder, .dh_reply = tarvo::testing::dhip_frame(json)}});
        ASSERT_TRUE(s) << s.error().text();
        discovery = std::move(*s);
    }

    // Every text shown in the window that holds the marker, and whether it
    // is drawn as its characters: its natural width is that of the whole
    // string in its font (as markup it would be a few words and an image).
    struct Seen {
        int literal = 0;
        QStringList drawn_as_markup;
    };
    Seen texts_with_markup() {
        Seen seen;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
            if (!it->isVisible()) return;
            if (it->inherits("QQuickText")) {
                const QString text = it->property("text").toString();
                if (text.contains(kMarker)) {
                    const QFont font = it->property("font").value<QFont>();
                    const double natural = it->implicitWidth() - it->property("leftPadding").toDouble() -
                                           it->property("rightPadding").toDouble();
                    if (natural >= 0.9 * QFontMetricsF(font).horizontalAdvance(text)) ++seen.literal;
                    else seen.drawn_as_markup << it->objectName() + " " + QString::number(natural);
                }
            }
            for (QQuickItem* child : it->childItems()) walk(child);
        };
        walk(window->contentItem());
        return seen;
    }

    // Waits until the page shows at least `n` texts with the markup, and
    // expects every one of them drawn literally.
    void literal_on(const char* page, int n) {
        Seen seen;
        EXPECT_TRUE(wait_for([&] {
            seen = texts_with_markup();
            return seen.literal + seen.drawn_as_markup.size() >= n;
        })) << page << ": " << seen.literal << " texts with the markup shown";
        EXPECT_TRUE(seen.drawn_as_markup.isEmpty())
            << page << ": drawn as markup: " << seen.drawn_as_markup.join(", ").toStdString();
        save_screen(window, QStringLiteral("plain-text-") + page);
    }

    void type(const QString& field, const QString& text) {
        click(field);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }

    Listener image{"127.0.0.9"};
    std::string markup;
    std::unique_ptr<RtspServer> rtsp;
    std::unique_ptr<DeviceSim> device;
    std::unique_ptr<DiscoverySim> discovery;
};

TEST_F(PlainText, MarkupFromDevicesAndNamesIsDrawnLiterallyAndFetchesNothing) {
    // A camera of the recorder's second channel and a dashboard holding it,
    // both named with the markup.
    store::Store s;
    store::Camera cam = camera("k1", markup, kRecorder, 2);
    cam.custom_url.reset();
    cam.rtsp_port = rtsp->port();
    cam.http_port = device->port();
    s.cameras = {cam};
    store::Dashboard d = dashboard("d1", markup);
    d.tiles = {tile("t1", "k1", {0, 0, 6, 6})};
    s.dashboards = {d};
    store::Store loaded = saved_and_loaded(std::move(s));
    loaded.set_password("k1", kPassword);
    ASSERT_NO_FATAL_FAILURE(open(std::move(loaded)));
    ASSERT_TRUE(device->wait_open_streams(1, 15s));  // the watcher of the stored camera
    tarvo->go(Page::cameras());
    ASSERT_TRUE(wait_for([&] { return shown("card-name-k1"); }));
    literal_on("cameras", 1);

    // The scan lists the recorder by its device type.
    click("add-cam");
    dialog::AddCamera* dialog = tarvo->dialog_view();
    ASSERT_NE(dialog, nullptr);
    // A scan lasts 4 s; on a saturated machine the reply may come after
    // that: scan again, as a user would.
    for (int scans = 1; !shown("found-127.0.0.5") && scans <= 3; ++scans) {
        ASSERT_TRUE(wait_for([&] { return !dialog->is_scanning(); }, 20000));
        if (!shown("found-127.0.0.5") && scans < 3) click("rescan");
    }
    ASSERT_TRUE(shown("found-127.0.0.5"));
    literal_on("dialog-scan", 2);

    // Its first channel, titled with the markup, is imported.
    type("in-host", kRecorder);
    type("in-user", kUser);
    type("in-password", kPassword);
    if (!dialog->is_advanced()) click("adv");
    ASSERT_TRUE(wait_for([&] { return shown("in-rtsp-port"); }));
    type("in-rtsp-port", QString::number(rtsp->port()));
    dialog->http_port()->set_text(QString::number(device->port()));
    ASSERT_TRUE(wait_for([&] { return shown("import"); }));
    click("import");
    ASSERT_TRUE(wait_for([&] { return !shown("dialog"); }, 30000));
    ASSERT_EQ(tarvo->store.cameras.size(), 2u);
    EXPECT_EQ(tarvo->store.cameras[1].name, markup);
    literal_on("cameras-imported", 2);

    // The camera's header and its recent entry; the dashboard's header, tile
    // and recent entry; the dashboards page's card.
    tarvo->go(Page::camera("k1"));
    literal_on("camera", 2);
    tarvo->go(Page::dashboard("d1"));
    literal_on("dashboard", 4);  // header, tile, and both recents
    tarvo->go(Page::dashboards());
    literal_on("dashboards", 3);

    // An event of the markup's code on the stored camera's channel. The
    // import restarted the recorder's watcher: send once its new stream is
    // the only one open.
    ASSERT_TRUE(wait_for([&] { return device->streams_opened() >= 2 && device->open_streams() == 1; }));
    device->event("Code=" + markup + ";action=Start;index=1");
    ASSERT_TRUE(wait_for([&] { return tarvo->events.size() == 1; }));
    tarvo->go(Page::events());
    ASSERT_TRUE(wait_for([&] { return shown(QString::fromStdString("ev-" + tarvo->events.front().id)); }));
    literal_on("events", 4);  // label and camera, and the two recents

    EXPECT_EQ(image.connections(), 0);
}

}  // namespace
