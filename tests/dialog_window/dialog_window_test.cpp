// The camera dialog in the program's window, against simulated devices:
// the discovery simulator answers the dialog's scan for four devices on
// loopback addresses, the device peer serves their channel titles and
// events, and GStreamer's RTSP server their streams.
//
//   127.0.0.1  camera VIP-1230, both probes, titles "Entrada", stream 704x480
//   127.0.0.2  camera VIP-1020, HTTP port 8080, nothing answers there
//   127.0.0.3  camera VIP-3230, no titles, stream 704x480 (a stored camera's host)
//   127.0.0.4  recorder NVD-1404 (class NVR), four channel titles, small stream
//
// All streams share one RTSP port and the credentials admin / s3cret.
// Screenshots go to <build>/screens/dialog-*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include <QGuiApplication>
#include <QQmlProperty>
#include <QStyleHints>
#include <QTest>

#include "app/shell/ui.h"
#include "app_fixture.h"
#include "peers/discovery_sim.h"
#include "support/device_sim.h"
#include "support/private_network.h"
#include "support/rtsp_server.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using namespace std::chrono_literals;
using app::Page;
using tarvo::testing::DeviceSim;
using tarvo::testing::DiscoverySim;
using tarvo::testing::RtspServer;
using tarvo::testing::SilentServer;

namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "s3cret";
// A scan lasts 4 s; a loaded machine may add some.
constexpr int kScanMs = 20000;
constexpr int kNetMs = 30000;
constexpr unsigned kXBacktab = 0xfe20;  // ISO_Left_Tab, which Qt reads as Backtab

std::string dh_reply(const std::string& ip, const std::string& model, const std::string& cls, std::uint16_t port) {
    return tarvo::testing::dhip_frame(R"({"params":{"deviceInfo":{"Vendor":"Intelbras","DeviceType":")" + model +
                                      R"(","DeviceClass":")" + cls + R"(","HttpPort":)" + std::to_string(port) +
                                      R"(,"IPv4Address":{"IPAddress":")" + ip + R"("}}}})");
}

// The peers, started once for all tests of the program.
struct Peers {
    std::unique_ptr<RtspServer> rtsp1, rtsp3, rtsp4;
    std::unique_ptr<DeviceSim> http1, http3, http4;
    std::unique_ptr<DiscoverySim> discovery;

    std::uint16_t rtsp_port() const { return rtsp1->port(); }
};

Peers* peers = nullptr;

class DialogWindow : public RootWindow {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!tarvo::testing::only_loopback_network(&why)) return;
        auto p = std::make_unique<Peers>();
        auto rtsp = [](std::string address, std::uint16_t port, int w, int h) {
            return RtspServer::start({.width = w, .height = h, .auth = "digest", .user = kUser, .password = kPassword,
                                      .port = port, .address = std::move(address)});
        };
        auto r1 = rtsp("127.0.0.1", 0, 704, 480);
        ASSERT_TRUE(r1) << r1.error().text();
        p->rtsp1 = std::move(*r1);
        auto r3 = rtsp("127.0.0.3", p->rtsp_port(), 704, 480);
        ASSERT_TRUE(r3) << r3.error().text();
        p->rtsp3 = std::move(*r3);
        auto r4 = rtsp("127.0.0.4", p->rtsp_port(), 160, 120);
        ASSERT_TRUE(r4) << r4.error().text();
        p->rtsp4 = std::move(*r4);

        auto http = [](std::string address) {
            return DeviceSim::start({.auth = "digest", .user = kUser, .password = kPassword, .address = address});
        };
        for (auto [sim, address] : {std::pair{&p->http1, "127.0.0.1"}, std::pair{&p->http3, "127.0.0.3"},
                                    std::pair{&p->http4, "127.0.0.4"}}) {
            auto s = http(address);
            ASSERT_TRUE(s) << s.error().text();
            *sim = std::move(*s);
        }
        p->http1->titles("table.ChannelTitle[0].Name=Entrada\r\n");

        const std::uint16_t port1 = p->http1->port();
        auto d = DiscoverySim::start({
            {.address = "127.0.0.1",
             .dh_reply = dh_reply("127.0.0.1", "VIP-1230", "IPC", port1),
             .ws_reply = tarvo::testing::probe_matches(
                 "http://127.0.0.1:" + std::to_string(port1) + "/onvif/device_service",
                 "onvif://www.onvif.org/name/Intelbras onvif://www.onvif.org/hardware/VIP-1230")},
            {.address = "127.0.0.2", .dh_reply = dh_reply("127.0.0.2", "VIP-1020", "IPC", 8080)},
            {.address = "127.0.0.3", .dh_reply = dh_reply("127.0.0.3", "VIP-3230", "IPC", p->http3->port())},
            {.address = "127.0.0.4", .dh_reply = dh_reply("127.0.0.4", "NVD-1404", "NVR", p->http4->port())},
        });
        ASSERT_TRUE(d) << d.error().text();
        p->discovery = std::move(*d);
        peers = p.release();
    }
    static void TearDownTestSuite() {
        delete peers;
        peers = nullptr;
    }

    void SetUp() override {
        std::string why;
        if (!tarvo::testing::only_loopback_network(&why)) GTEST_SKIP() << why << "; run through scripts/test";
        ASSERT_NE(peers, nullptr) << "the peers did not start";
    }

    // The window on the cameras page over `s`, passwords in its vault.
    void open_with(store::Store s, const std::map<std::string, std::string>& passwords = {}) {
        store::Store loaded = saved_and_loaded(std::move(s));
        for (const auto& [id, password] : passwords) loaded.vault[id] = password;
        ASSERT_NO_FATAL_FAILURE(open(std::move(loaded)));
    }

    dialog::AddCamera* dialog() { return tarvo->dialog_view(); }

    // Opens the add dialog from the cameras page and waits for its scan to
    // list the four devices and end.
    void open_scanned() {
        click("add-cam");
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
        ASSERT_NO_FATAL_FAILURE(scan_ends_with_every_device());
        ASSERT_EQ(dialog()->rows().size(), 4u);
    }

    // Waits for the scan to end. The scan lasts its fixed 4 s; on a saturated
    // machine the simulator's replies may come after that, so it scans again
    // as a user would ("Buscar de novo"), at most twice; rows found earlier
    // stay and later replies merge into them.
    void scan_ends_with_every_device() {
        for (int scans = 1;; ++scans) {
            ASSERT_TRUE(wait_for([&] { return !dialog()->is_scanning(); }, kScanMs));
            if (dialog()->rows().size() >= 4 || scans == 3) return;
            click("rescan");
        }
    }

    QString text_of(const QString& name) { return QQmlProperty::read(item(name), "text").toString(); }

    // Types into a field as a user does: click, select all, type over it.
    void type(const QString& field, const QString& text) {
        click(field);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
        EXPECT_EQ(text_of(field), text) << field.toStdString();
    }

    // Opens the advanced section and types the RTSP port of the peers.
    void use_peer_port() {
        if (!dialog()->is_advanced()) click("adv");
        ASSERT_TRUE(wait_for([&] { return shown("in-rtsp-port"); }));
        type("in-rtsp-port", QString::number(peers->rtsp_port()));
    }

    // The form of the single mode filled for the camera at 127.0.0.1.
    void fill_camera(const QString& password) {
        type("in-host", "127.0.0.1");
        type("in-user", kUser);
        type("in-password", password);
        use_peer_port();
    }

    // Waits for the status line to read `text` with nothing running; no status
    // line shown meanwhile may hold the password.
    bool status_is(const QString& text, int ms = kNetMs) {
        bool leaked = false;
        const bool ok = wait_for(
            [&] {
                if (!dialog()) return false;
                leaked = leaked || dialog()->status_text().contains(kPassword);
                return dialog()->status_text() == text && !dialog()->is_busy();
            },
            ms);
        EXPECT_FALSE(leaked);
        return ok;
    }

    QColor colour_of(const QString& name) { return QQmlProperty::read(item(name), "color").value<QColor>(); }

    const store::Camera* stored(const std::string& host) {
        for (const store::Camera& c : tarvo->store.cameras)
            if (c.host == host) return &c;
        return nullptr;
    }

    bool playing(const std::string& key) {
        return wait_for([&] { return tarvo->kept_video(key) && tarvo->kept_video(key)->has_picture(); }, kNetMs);
    }

    std::string config_text() {
        std::ifstream in(home.data_dir() + "/config.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(DialogWindow, ScanListsTheDevicesAndTicksFillTheForm) {
    store::Store s;
    s.cameras = {camera("k1", "Fundos", "127.0.0.3")};
    ASSERT_NO_FATAL_FAILURE(open_with(s));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    EXPECT_TRUE(dialog()->is_scanning());
    EXPECT_EQ(text_of("rescan"), "Buscando…");
    EXPECT_TRUE(QQmlProperty::read(item("rescan"), "loading").toBool());

    ASSERT_NO_FATAL_FAILURE(scan_ends_with_every_device());
    EXPECT_EQ(text_of("rescan"), "Buscar de novo");
    // One row per device, by address, both probes of 127.0.0.1 on one row.
    std::vector<std::string> ips;
    for (const dialog::Row& r : dialog()->rows()) ips.push_back(r.found.ip);
    ASSERT_EQ(ips, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    std::vector<std::string> sources = dialog()->rows()[0].sources;  // in arrival order
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::string>{"Intelbras", "ONVIF"}));
    double last_y = -1;
    for (const std::string& ip : ips) {
        QQuickItem* row = item(QString::fromStdString("found-" + ip));
        ASSERT_NE(row, nullptr) << ip;
        EXPECT_GT(row->mapToScene({0, 0}).y(), last_y) << ip;
        last_y = row->mapToScene({0, 0}).y();
    }
    // The stored camera's host is marked; the port shows when it is not 80.
    EXPECT_TRUE(shown("known-127.0.0.3"));
    EXPECT_FALSE(shown("known-127.0.0.1"));
    auto* model = dialog()->rows_model();
    EXPECT_EQ(model->data(model->index(1), dialog::RowsModel::AddressRole).toString(), "127.0.0.2:8080");
    EXPECT_TRUE(model->data(model->index(0), dialog::RowsModel::DetailRole).toString().endsWith(" · IPC"));
    save_screen(window, "dialog-scan");

    // One tick fills the form; the password takes the focus.
    click("found-127.0.0.1");
    EXPECT_EQ(text_of("in-host"), "127.0.0.1");
    EXPECT_EQ(text_of("in-name"), "VIP-1230");
    EXPECT_EQ(dialog()->http_port()->text(), QString::number(peers->http1->port()));
    EXPECT_TRUE(wait_for([&] { return item("in-password")->hasActiveFocus(); }));
    EXPECT_EQ(colour_of("tick-127.0.0.1"), QColor("#3FA776"));

    // Two ticks: the batch form.
    click("found-127.0.0.2");
    EXPECT_TRUE(wait_for([&] { return shown("batch-text"); }));
    EXPECT_EQ(text_of("batch-text"),
              "2 câmeras selecionadas · mesmo usuário e senha para todas. Nomes vêm da própria câmera.");
    EXPECT_FALSE(shown("in-name"));
    EXPECT_FALSE(shown("in-host"));
    EXPECT_TRUE(shown("in-password"));
    EXPECT_EQ(text_of("save"), "Adicionar 2");
    save_screen(window, "dialog-batch");
}

TEST_F(DialogWindow, BothAddButtonsOpenTheAddDialog) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    for (const char* button : {"add-cam", "add-empty"}) {
        click(button);
        ASSERT_TRUE(wait_for([&] { return shown("dialog"); })) << button;
        EXPECT_FALSE(dialog()->editing()) << button;
        EXPECT_TRUE(shown("rescan")) << button;
        tarvo->close_dialog();
        ASSERT_TRUE(wait_for([&] { return !shown("overlay"); })) << button;
    }
}

TEST_F(DialogWindow, TestShowsTheStreamOrWhatWentWrong) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    fill_camera(kPassword);
    click("test");
    ASSERT_TRUE(status_is("Conectado · H264 704x480")) << dialog()->status_text().toStdString();
    EXPECT_EQ(colour_of("status-text"), QColor("#3FA776"));

    type("in-password", "wrong");
    click("test");
    ASSERT_TRUE(status_is("Usuário ou senha inválidos")) << dialog()->status_text().toStdString();
    EXPECT_EQ(colour_of("status-text"), QColor("#E5484D"));
    EXPECT_TRUE(tarvo->store.cameras.empty());  // a test stores nothing
}

TEST_F(DialogWindow, ASaveStoresTheCameraAndShowsItLive) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    fill_camera(kPassword);
    type("in-name", "Portao");
    click("save");

    ASSERT_TRUE(wait_for([&] { return !shown("dialog") && !shown("overlay"); }));
    EXPECT_EQ(tarvo->page, Page::cameras());
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    const store::Camera c = tarvo->store.cameras[0];
    EXPECT_EQ(c.name, "Portao");
    EXPECT_EQ(c.rtsp_port, peers->rtsp_port());
    EXPECT_EQ(tarvo->store.password(c.id), kPassword);
    EXPECT_NE(config_text().find("\"Portao\""), std::string::npos);  // written at once
    EXPECT_TRUE(playing("cam:" + c.id + ":sub"));
}

TEST_F(DialogWindow, CredentialsTypedIntoACustomUrlGoToTheVault) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    type("in-host", "127.0.0.1");
    type("in-user", "");
    type("in-password", "");
    use_peer_port();
    const QString url = QStringLiteral("rtsp://%1:%2@127.0.0.1:%3/cam/realmonitor?channel=1&subtype=0")
                            .arg(kUser, kPassword)
                            .arg(peers->rtsp_port());
    type("in-custom-url", url);
    click("test");
    ASSERT_TRUE(status_is("Conectado · H264 704x480")) << dialog()->status_text().toStdString();
    click("save");

    ASSERT_TRUE(wait_for([&] { return !shown("dialog"); }));
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    const store::Camera c = tarvo->store.cameras[0];
    EXPECT_EQ(c.user, kUser);
    EXPECT_EQ(c.custom_url, "rtsp://127.0.0.1:" + std::to_string(peers->rtsp_port()) +
                                "/cam/realmonitor?channel=1&subtype=0");
    EXPECT_EQ(tarvo->store.password(c.id), kPassword);
    EXPECT_EQ(config_text().find(kPassword), std::string::npos);
    EXPECT_TRUE(playing("cam:" + c.id + ":sub"));
}

TEST_F(DialogWindow, ABatchStoresTheDevicesThatAnswerAndKeepsTheOtherTicked) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    for (const char* ip : {"found-127.0.0.1", "found-127.0.0.2", "found-127.0.0.3"}) click(ip);
    EXPECT_EQ(text_of("save"), "Adicionar 3");
    type("in-user", kUser);
    type("in-password", kPassword);
    use_peer_port();
    // Testing probes all three and stores nothing.
    click("test");
    ASSERT_TRUE(status_is("Falhou em 127.0.0.2: Conexão recusada (porta RTSP incorreta?)"))
        << dialog()->status_text().toStdString();
    EXPECT_FALSE(dialog()->status_ok());
    EXPECT_TRUE(tarvo->store.cameras.empty());
    EXPECT_EQ(dialog()->selected().size(), 3u);
    click("save");

    ASSERT_TRUE(wait_for([&] { return !tarvo->store.cameras.empty(); }, kNetMs));
    ASSERT_TRUE(status_is("Falhou em 127.0.0.2: Conexão recusada (porta RTSP incorreta?)"))
        << dialog()->status_text().toStdString();
    // The two that answered are stored, the first named after its channel
    // title, the other after its model.
    ASSERT_EQ(tarvo->store.cameras.size(), 2u);
    const store::Camera* first = stored("127.0.0.1");
    const store::Camera* third = stored("127.0.0.3");
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->name, "Entrada");
    EXPECT_EQ(third->name, "VIP-3230");
    EXPECT_EQ(first->http_port, peers->http1->port());
    EXPECT_EQ(tarvo->store.password(first->id), kPassword);
    EXPECT_EQ(tarvo->store.password(third->id), kPassword);
    // The dialog stays open with the failed device ticked alone.
    EXPECT_EQ(dialog()->selected(), (std::vector<std::string>{"127.0.0.2"}));
    EXPECT_TRUE(wait_for([&] { return shown("known-127.0.0.1") && shown("known-127.0.0.3"); }));
    EXPECT_FALSE(shown("known-127.0.0.2"));
    EXPECT_EQ(text_of("save"), "Salvar");
    EXPECT_EQ(colour_of("status-text"), QColor("#E5484D"));
    save_screen(window, "dialog-failure");

    // The form is the failed device's now, with the credentials as typed:
    // saving stores it, and nothing a second time.
    EXPECT_EQ(text_of("in-host"), "127.0.0.2");
    EXPECT_EQ(text_of("in-name"), "VIP-1020");
    EXPECT_EQ(dialog()->http_port()->text(), "8080");
    click("save");
    ASSERT_TRUE(wait_for([&] { return !shown("dialog"); }));
    std::vector<std::string> hosts;
    for (const store::Camera& c : tarvo->store.cameras) hosts.push_back(c.host);
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    const store::Camera* second = stored("127.0.0.2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "VIP-1020");
    EXPECT_EQ(second->http_port, 8080);
    EXPECT_EQ(second->user, kUser);
    EXPECT_EQ(tarvo->store.password(second->id), kPassword);
}

TEST_F(DialogWindow, ABatchSaveWorksOnTheRowsTickedWhenItStarted) {
    auto started = SilentServer::start();
    ASSERT_TRUE(started) << started.error().text();
    std::unique_ptr<SilentServer> silent = std::move(*started);
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    click("found-127.0.0.1");
    click("found-127.0.0.3");
    type("in-user", kUser);
    type("in-password", kPassword);
    // 127.0.0.1 holds the save until its server goes; 127.0.0.3 refuses.
    click("adv");
    ASSERT_TRUE(wait_for([&] { return shown("in-rtsp-port"); }));
    type("in-rtsp-port", QString::number(silent->port()));
    click("save");
    ASSERT_TRUE(dialog()->is_busy());

    // While it runs the rows are drawn disabled and clicks change no tick.
    EXPECT_FALSE(item("found-127.0.0.2")->isEnabled());
    EXPECT_LT(item("found-127.0.0.2")->opacity(), 1.0);
    click("found-127.0.0.2");
    click("found-127.0.0.1");
    EXPECT_EQ(dialog()->selected(), (std::vector<std::string>{"127.0.0.1", "127.0.0.3"}));
    ASSERT_TRUE(dialog()->is_busy()) << "the save ended before the clicks";
    ASSERT_TRUE(wait_for([&] { return silent->accepted() > 0; }, kNetMs));
    silent.reset();

    ASSERT_TRUE(wait_for([&] { return !dialog()->is_busy(); }, kNetMs));
    EXPECT_TRUE(dialog()->status_text().startsWith("Falhou em 127.0.0.1, 127.0.0.3: "))
        << dialog()->status_text().toStdString();
    EXPECT_EQ(dialog()->selected(), (std::vector<std::string>{"127.0.0.1", "127.0.0.3"}));
    EXPECT_TRUE(tarvo->store.cameras.empty());
    EXPECT_TRUE(item("found-127.0.0.2")->isEnabled());
    EXPECT_EQ(item("found-127.0.0.2")->opacity(), 1.0);
}

TEST_F(DialogWindow, ARecorderIsImportedChannelByChannel) {
    peers->http4->titles(
        "table.ChannelTitle[0].Name=Portao\r\ntable.ChannelTitle[1].Name=\r\n"
        "table.ChannelTitle[2].Name=Sala\r\ntable.ChannelTitle[3].Name=Fundos\r\n");
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    EXPECT_FALSE(shown("import"));
    type("in-host", "127.0.0.4");
    EXPECT_TRUE(wait_for([&] { return shown("import"); }));
    type("in-user", kUser);
    type("in-password", kPassword);
    use_peer_port();
    dialog()->http_port()->set_text(QString::number(peers->http4->port()));
    click("import");

    ASSERT_TRUE(wait_for([&] { return !shown("dialog"); }, kNetMs));
    EXPECT_EQ(tarvo->page, Page::cameras());
    std::vector<std::string> names;
    for (const store::Camera& c : tarvo->store.cameras) {
        names.push_back(c.name);
        EXPECT_EQ(c.host, "127.0.0.4");
        EXPECT_EQ(tarvo->store.password(c.id), kPassword);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Portao", "Canal 2", "Sala", "Fundos"}));
}

TEST_F(DialogWindow, ARecorderWithoutTitlesGivesChannelsOneToSixteen) {
    peers->http4->titles("");
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    type("in-host", "127.0.0.4");
    type("in-user", kUser);
    type("in-password", kPassword);
    use_peer_port();
    dialog()->http_port()->set_text(QString::number(peers->http4->port()));
    ASSERT_TRUE(wait_for([&] { return shown("import"); }));
    click("import");

    ASSERT_TRUE(wait_for([&] { return !shown("dialog"); }, kNetMs));
    std::vector<std::string> names;
    for (const store::Camera& c : tarvo->store.cameras) names.push_back(c.name + "@" + std::to_string(c.channel));
    std::vector<std::string> want;
    for (int n = 1; n <= 16; ++n) want.push_back("Canal " + std::to_string(n) + "@" + std::to_string(n));
    EXPECT_EQ(names, want);
}

TEST_F(DialogWindow, EditingKeepsTheIdAndRestartsTheLiveView) {
    store::Store s;
    store::Camera c = camera("c1", "Portao", "127.0.0.1");
    c.custom_url.reset();
    c.rtsp_port = tarvo::testing::refused_port();
    c.http_port = peers->http1->port();
    s.cameras = {c};
    ASSERT_NO_FATAL_FAILURE(open_with(s, {{"c1", kPassword}}));
    tarvo->go(Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return shown("cam-edit"); }));
    click("cam-edit");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    EXPECT_FALSE(item("found") && item("found")->isVisible());
    EXPECT_FALSE(shown("rescan"));
    EXPECT_TRUE(dialog()->is_advanced());  // a port other than 554
    EXPECT_EQ(text_of("in-password"), kPassword);
    EXPECT_EQ(text_of("in-name"), "Portao");
    type("in-rtsp-port", QString::number(peers->rtsp_port()));
    save_screen(window, "dialog-edit");
    click("save");

    ASSERT_TRUE(wait_for([&] { return !shown("dialog"); }));
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    EXPECT_EQ(tarvo->store.cameras[0].id, "c1");
    EXPECT_EQ(tarvo->store.cameras[0].rtsp_port, peers->rtsp_port());
    EXPECT_EQ(tarvo->page, Page::cameras());
    EXPECT_TRUE(playing("cam:c1:sub"));
}

TEST_F(DialogWindow, EscapeTheCloseButtonAndTheBackdropCloseTheDialog) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    struct Way {
        const char* what;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"escape in a field",
         [&] {
             click("in-host");
             QTest::keyClick(window, Qt::Key_Escape);
         }},
        {"close button", [&] { click("close"); }},
        {"backdrop",
         [&] {
             // Past the double click that might have opened it.
             ASSERT_TRUE(wait_for([&] { return !tarvo->dialog_opening(); }));
             QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 500));
         }},
    };
    for (const Way& w : ways) {
        click("add-cam");
        ASSERT_TRUE(wait_for([&] { return shown("dialog"); })) << w.what;
        // A click on a blank part of the card does not close it.
        QQuickItem* card = item("dialog");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene({card->width() / 2, card->height() - 8}).toPoint());
        EXPECT_NE(dialog(), nullptr) << w.what;  // the click is handled before mouseClick returns
        w.close();
        EXPECT_TRUE(wait_for([&] { return !shown("overlay"); })) << w.what;
        EXPECT_EQ(dialog(), nullptr) << w.what;
        EXPECT_TRUE(tarvo->store.cameras.empty()) << w.what;
    }
}

// However the dialog closes, the button that opened it has the focus
// again, the way it had it: with its ring when the keyboard gave it, without
// after a click. Tab goes on from there. When a save leaves another page,
// the first control of the new page takes the focus.
TEST_F(DialogWindow, ClosingTheDialogGivesTheFocusBackToItsButton) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    // A click gives it back without the ring. In the empty list, "Adicionar
    // câmera" follows "Adicionar".
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return focused() == "in-name"; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return !shown("overlay") && focused() == "add-cam"; })) << focused().toStdString();
    EXPECT_FALSE(ringed("add-cam"));
    ASSERT_TRUE(tab());
    EXPECT_EQ(focused(), "add-empty");

    struct Way {
        const char* what;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"escape", [&] { press(Qt::Key_Escape); }},
        {"return on the close button",
         [&] {
             ASSERT_TRUE(tab_to("close", false));
             press(Qt::Key_Return);
         }},
        {"close button", [&] { click("close"); }},
        {"backdrop",
         [&] {
             ASSERT_TRUE(wait_for([&] { return !tarvo->dialog_opening(); }));
             QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 500));
         }},
        {"save",
         [&] {
             fill_camera(kPassword);
             click("save");
         }},
    };
    for (const Way& w : ways) {
        ASSERT_TRUE(tab_to("add-cam", false)) << w.what;
        press(Qt::Key_Space);
        ASSERT_TRUE(wait_for([&] { return focused() == "in-name"; })) << w.what;
        w.close();
        EXPECT_TRUE(wait_for([&] { return !shown("overlay") && ringed("add-cam"); }))
            << w.what << ": " << focused().toStdString();
        if (&w == &ways[0]) {
            ASSERT_TRUE(tab());
            EXPECT_EQ(focused(), "add-empty");
        }
    }
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);

    // Saved from the camera's page, the dialog leaves the camera list.
    const std::string id = tarvo->store.cameras[0].id;
    tarvo->go(Page::camera(id));
    ASSERT_TRUE(tab_to("cam-edit"));
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_for([&] { return focused() == "in-name"; }));
    click("save");
    EXPECT_TRUE(wait_for([&] { return tarvo->page == Page::cameras() && !shown("overlay") && ringed("add-cam"); }))
        << focused().toStdString();
}

TEST_F(DialogWindow, TheScanListBuildsOnlyTheRowsInView) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    for (int n = 1; n <= 300; ++n)
        dialog()->add_found({"10.9." + std::to_string(n / 256) + "." + std::to_string(n % 256), "Intelbras", "VIP",
                             "IPC", "Intelbras", 80});
    QQuickItem* list = item("found-list");
    ASSERT_NE(list, nullptr);
    auto built = [&] {
        int n = 0;
        std::vector<QQuickItem*> todo{list};
        while (!todo.empty()) {
            QQuickItem* it = todo.back();
            todo.pop_back();
            n += it->objectName().startsWith("found-10.9.");
            for (QQuickItem* c : it->childItems()) todo.push_back(c);
        }
        return n;
    };
    ASSERT_TRUE(wait_for([&] { return shown("found-10.9.0.1"); }));
    EXPECT_LT(built(), 50);
    // Scrolled to its end, the list shows its last rows.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    EXPECT_TRUE(wait_for([&] { return shown("found-10.9.1.44"); }));
    EXPECT_LT(built(), 50);
}

TEST_F(DialogWindow, TheDialogFitsTheSmallestWindow) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    window->resize(app::window_min_width, app::window_min_height);
    ASSERT_TRUE(wait_for([&] { return item("overlay") && item("overlay")->height() == app::window_min_height; }));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    dialog()->add_found({"127.0.0.9", "Intelbras", "VIP-9", "IPC", "Intelbras", 80});
    ASSERT_TRUE(wait_for([&] { return shown("found-127.0.0.9"); }));
    click("found-127.0.0.1");
    // The toggle is below the part of the body in view: the wheel, beside
    // the scan list, brings it up.
    QQuickItem* body = item("dialog-body");
    auto in_body = [&](const QString& name) {
        return body->mapRectToScene(body->boundingRect())
            .contains(item(name)->mapRectToScene(item(name)->boundingRect()));
    };
    // Each step on the body as laid out: a wheel step on a body whose
    // height is not known yet may find nothing to scroll.
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(wait_for_layout(window));
        if (in_body("adv")) break;
        wheel(window, body->mapToScene({8, body->height() / 2}).toPoint(), -1);
        wait_for([&] { return !QQmlProperty::read(body, "moving").toBool(); });
    }
    ASSERT_TRUE(in_body("adv")) << "'adv' not scrolled into view after 20 wheel steps";
    click("adv");
    ASSERT_TRUE(dialog()->is_advanced());
    ASSERT_TRUE(wait_for([&] { return shown("in-custom-url"); }));
    save_screen(window, "dialog-small-window");

    // The card keeps its margins and its body scrolls; the buttons stay in
    // the window.
    QQuickItem* card = item("dialog");
    const QRectF in_window(0, 0, window->width(), window->height());
    EXPECT_TRUE(in_window.contains(card->mapRectToScene(card->boundingRect())));
    EXPECT_GT(QQmlProperty::read(body, "contentHeight").toReal(), body->height());
    for (const char* button : {"save", "test"}) {
        QQuickItem* b = item(button);
        ASSERT_NE(b, nullptr) << button;
        EXPECT_TRUE(in_window.contains(b->mapRectToScene(b->boundingRect()))) << button;
    }
    click("save");
    EXPECT_TRUE(wait_for([&] { return !shown("overlay"); }));
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    EXPECT_EQ(tarvo->store.cameras[0].host, "127.0.0.1");
}

TEST_F(DialogWindow, TheKeyboardStaysInTheDialog) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    // Opened from the keyboard, the dialog takes the focus: a second Space
    // types into it instead of opening another one.
    ASSERT_TRUE(tab_to("add-cam"));
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    dialog::AddCamera* opened = dialog();
    ASSERT_TRUE(wait_for([&] { return focused() == "in-name"; })) << focused().toStdString();
    press(Qt::Key_Space);
    EXPECT_EQ(dialog(), opened);
    EXPECT_EQ(text_of("in-name"), " ");
    press(Qt::Key_Backspace);
    ASSERT_NO_FATAL_FAILURE(scan_ends_with_every_device());

    // Tab goes round the dialog's controls, Shift+Tab the other way round;
    // the scan list is one stop, at its current row.
    const QStringList round = {"in-host", "in-user", "in-password", "in-channel", "adv", "test", "save",
                               "close",   "rescan",  "found-127.0.0.1", "in-name"};
    QStringList forth, back;
    for (int n = 0; n < round.size(); ++n) {
        ASSERT_TRUE(tab()) << "Tab after " << forth.join(",").toStdString();
        forth << focused();
    }
    EXPECT_EQ(forth, round) << forth.join(",").toStdString();
    for (int n = 0; n < round.size(); ++n) {
        ASSERT_TRUE(tab(false)) << "Shift+Tab after " << back.join(",").toStdString();
        back.prepend(focused());
    }
    QStringList from_name = round;  // the same stops, from "in-name" on
    from_name.move(from_name.size() - 1, 0);
    EXPECT_EQ(back, from_name) << back.join(",").toStdString();
    // Backtab, from the keyboards that send it without Shift, goes back too.
    ASSERT_EQ(focused(), "in-name");
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), "found-127.0.0.1");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "rescan");
    // Backtab alone, typed on such a keyboard, from the close button: the
    // focus stays in the card.
    ASSERT_TRUE(tab_to("close", false));
    x_key(window, kXBacktab);
    ASSERT_TRUE(wait_for([&] { return focused() != "close"; })) << "Backtab did nothing";
    EXPECT_EQ(focused(), "save");

    // Rows: Down walks the list, Enter and Space tick.
    ASSERT_TRUE(tab_to("found-127.0.0.1"));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), "found-127.0.0.2");
    press(Qt::Key_Return);
    EXPECT_EQ(dialog()->selected(), (std::vector<std::string>{"127.0.0.2"}));
    EXPECT_EQ(text_of("in-host"), "127.0.0.2");
    ASSERT_TRUE(tab_to("found-127.0.0.2", false));
    press(Qt::Key_Space);
    EXPECT_TRUE(dialog()->selected().empty());
    press(Qt::Key_Space);
    EXPECT_EQ(dialog()->selected(), (std::vector<std::string>{"127.0.0.2"}));

    // The "Avançado" toggle.
    ASSERT_TRUE(tab_to("adv"));
    press(Qt::Key_Space);
    EXPECT_TRUE(dialog()->is_advanced());
    press(Qt::Key_Return);
    EXPECT_FALSE(dialog()->is_advanced());

    // Enter in a text field saves.
    ASSERT_TRUE(tab_to("in-password", false));
    for (QChar c : QString(kPassword)) QTest::keyClick(window, c.toLatin1());
    press(Qt::Key_Return);
    ASSERT_TRUE(wait_for([&] { return !shown("overlay"); }));
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    EXPECT_EQ(tarvo->store.cameras[0].host, "127.0.0.2");
    EXPECT_EQ(tarvo->store.password(tarvo->store.cameras[0].id), kPassword);
}

// Enter and Return press the focused button as Space does, and a button
// that a job disabled has the focus again when the job ends, with the ring
// the keyboard gave it: "Testar", a batch save that leaves the dialog open,
// "Buscar de novo" and the close button, all from the keyboard.
TEST_F(DialogWindow, EnterPressesTheFocusedButtonAndTheFocusOutlivesAJob) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    click("found-127.0.0.1");
    click("found-127.0.0.2");
    type("in-user", kUser);
    type("in-password", "wrong");
    use_peer_port();
    const QString failed = "Falhou em 127.0.0.1, 127.0.0.2: ";
    auto ended_with_both_failed = [&] {
        return wait_for(
            [&] { return !dialog()->is_busy() && dialog()->status_text().startsWith(failed); }, kNetMs);
    };

    ASSERT_TRUE(tab_to("test"));
    press(Qt::Key_Return);
    ASSERT_TRUE(ended_with_both_failed()) << dialog()->status_text().toStdString();
    EXPECT_TRUE(wait_for([&] { return ringed("test"); })) << focused().toStdString();

    // The jobs started from here on. A key click lets the event loop run,
    // so a job that fails fast may have ended by the time it returns:
    // count the starts rather than look at the busy flag afterwards.
    int started = 0;
    QObject::connect(dialog(), &dialog::AddCamera::busyChanged, dialog(), [&] {
        if (dialog()->is_busy()) ++started;
    });
    ASSERT_TRUE(tab_to("save"));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(ended_with_both_failed()) << dialog()->status_text().toStdString();
    EXPECT_TRUE(wait_for([&] { return ringed("save"); })) << focused().toStdString();
    EXPECT_TRUE(tarvo->store.cameras.empty());
    // Space acts on it at once, with no Tab first.
    press(Qt::Key_Space);
    EXPECT_EQ(started, 2);
    ASSERT_TRUE(ended_with_both_failed()) << dialog()->status_text().toStdString();

    ASSERT_TRUE(tab_to("rescan"));
    press(Qt::Key_Return);
    EXPECT_TRUE(dialog()->is_scanning());
    ASSERT_TRUE(tab_to("close"));
    press(Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return !shown("overlay"); }));
    EXPECT_TRUE(tarvo->store.cameras.empty());
}

// In the smallest window with "Avançado" open the status line sits below
// the part of the body in view: each change scrolls it into view.
TEST_F(DialogWindow, TheStatusLineComesIntoViewWhenItChanges) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    window->resize(app::window_min_width, app::window_min_height);
    ASSERT_TRUE(wait_for([&] { return item("overlay") && item("overlay")->height() == app::window_min_height; }));
    ASSERT_NO_FATAL_FAILURE(open_scanned());
    dialog()->toggle_advanced();
    ASSERT_TRUE(wait_for([&] { return shown("in-custom-url"); }));
    QQuickItem* body = item("dialog-body");
    auto status_in_view = [&] {
        QQuickItem* status = item("status");
        return status && status->isVisible() &&
               body->mapRectToScene(body->boundingRect())
                   .contains(status->mapRectToScene(status->boundingRect()));
    };
    // The user scrolls the body back to its top, once the last change is
    // laid out: the status line is below the part in view.
    auto from_top = [&] {
        ASSERT_TRUE(wait_for_layout(window));
        QQmlProperty::write(body, "contentY", 0);
        ASSERT_FALSE(status_in_view());
    };
    ASSERT_NO_FATAL_FAILURE(from_top());
    click("test");
    EXPECT_TRUE(wait_for([&] { return dialog()->status_text() == "Informe o IP da câmera" && status_in_view(); }))
        << dialog()->status_text().toStdString();

    dialog()->host()->set_text("127.0.0.1");
    dialog()->password()->set_text(kPassword);
    dialog()->rtsp_port()->set_text(QString::number(peers->rtsp_port()));
    ASSERT_NO_FATAL_FAILURE(from_top());
    click("test");
    EXPECT_TRUE(wait_for(
        [&] { return dialog()->status_text() == "Conectado · H264 704x480" && status_in_view(); }, kNetMs))
        << dialog()->status_text().toStdString();

    QQmlProperty::write(body, "contentY", 0);
    click("found-127.0.0.1");
    click("found-127.0.0.2");
    ASSERT_TRUE(dialog()->batch_mode());
    ASSERT_NO_FATAL_FAILURE(from_top());
    click("test");
    EXPECT_TRUE(wait_for(
        [&] { return dialog()->status_text().startsWith("Falhou em 127.0.0.2") && status_in_view(); }, kNetMs))
        << dialog()->status_text().toStdString();
    save_screen(window, "dialog-status-in-view");
}

// The second click of a double click on an add button lands on the
// backdrop of the dialog the first one opened, and leaves it open; past the
// platform's double-click interval a click there closes it.
TEST_F(DialogWindow, ADoubleClickOnAnAddButtonLeavesTheDialogOpen) {
    SlowDoubleClicks slow;
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    // Tall enough that the empty page's button lies below the tallest card.
    window->resize(1280, 1800);
    ASSERT_TRUE(wait_for([&] { return item("overlay") && item("overlay")->height() == 1800; }));
    for (const char* button : {"add-cam", "add-empty"}) {
        ASSERT_TRUE(wait_for([&] { return shown(button); })) << button;
        const QPoint at = centre(item(button)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_NE(dialog(), nullptr) << button;
        ASSERT_TRUE(wait_for([&] { return shown("dialog"); })) << button;
        QQuickItem* card = item("dialog");
        ASSERT_FALSE(card->mapRectToScene(card->boundingRect()).contains(at)) << button << " is under the card";
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_NE(dialog(), nullptr) << button;
        EXPECT_TRUE(shown("dialog")) << button;
        tarvo->close_dialog();
        ASSERT_TRUE(wait_for([&] { return !shown("overlay"); })) << button;
    }
    slow.end();
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return !tarvo->dialog_opening(); }));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item("add-cam")).toPoint());
    EXPECT_TRUE(wait_for([&] { return !shown("overlay"); }));
    EXPECT_EQ(dialog(), nullptr);
}

// Texts from a device's reply may be of any length; each stays within its
// scan row, elided.
TEST_F(DialogWindow, LongDeviceTextsStayInTheirRow) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    const std::string long_text(5000, 'w');
    const discovery::Found replies[] = {
        {long_text + ".example", "Intelbras", "VIP", "IPC", "Intelbras", 80},
        {"10.0.0.1", long_text, "VIP", "IPC", "Intelbras", 80},
        {"10.0.0.2", "Intelbras", long_text, "IPC", "Intelbras", 8080},
        {"10.0.0.3", "Intelbras", "VIP", long_text, "Intelbras", 80},
    };
    for (const discovery::Found& f : replies) dialog()->add_found(f);
    for (const discovery::Found& f : replies) {
        const QString name = QString::fromStdString("found-" + f.ip);
        ASSERT_TRUE(wait_for([&] { return shown(name); })) << f.ip.substr(0, 12);
        QQuickItem* row = item(name);
        const QRectF bounds = row->mapRectToScene(row->boundingRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        std::vector<QQuickItem*> todo{row};
        int texts = 0;
        while (!todo.empty()) {
            QQuickItem* it = todo.back();
            todo.pop_back();
            for (QQuickItem* c : it->childItems()) todo.push_back(c);
            const QVariant painted = it->property("paintedWidth");
            if (!painted.isValid() || !it->isVisible()) continue;
            ++texts;
            const QRectF drawn = it->mapRectToScene(QRectF(0, 0, painted.toReal(), it->height()));
            EXPECT_TRUE(bounds.contains(drawn)) << f.ip.substr(0, 12) << ": a text of " << drawn.width()
                                                << " px at x " << drawn.x() << " in a row of " << bounds.width();
        }
        EXPECT_GE(texts, 3) << f.ip.substr(0, 12);
    }
    save_screen(window, "dialog-long-texts");
}

}  // namespace

namespace {

// A button that Tab reached and the mouse then clicked: the dialog it opens
// gives the focus back without the ring, as for any click.
TEST_F(DialogWindow, AClickAfterTabGivesTheFocusBackWithoutTheRing) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    ASSERT_TRUE(tab_to("add-cam"));
    ASSERT_TRUE(ringed("add-cam"));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return focused() == "in-name"; })) << focused().toStdString();
    press(Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !shown("overlay") && focused() == "add-cam"; })) << focused().toStdString();
    EXPECT_FALSE(ringed("add-cam"));
}

// A wheel notch scrolls the dialog's body by the desktop's wheel step (lines
// of 20 px), quick notches by as many steps and nothing after them; a
// touchpad's pixels move it by those pixels.
TEST_F(DialogWindow, TheWheelScrollsTheBodyByStepsWithoutMomentum) {
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    window->resize(app::window_min_width, app::window_min_height);
    ASSERT_TRUE(wait_for([&] { return item("overlay") && item("overlay")->height() == app::window_min_height; }));
    click("add-cam");
    ASSERT_TRUE(wait_for([&] { return shown("dialog"); }));
    dialog()->toggle_advanced();
    for (int n = 1; n <= 20; ++n)
        dialog()->add_found({"10.9.0." + std::to_string(n), "Intelbras", "VIP", "IPC", "Intelbras", 80});
    QQuickItem* body = item("dialog-body");
    const double step = QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
    auto y = [&] { return QQmlProperty::read(body, "contentY").toDouble(); };
    auto range = [&] { return QQmlProperty::read(body, "contentHeight").toDouble() - body->height(); };
    ASSERT_TRUE(wait_for([&] { return range() > 3 * step + 40; })) << range();
    ASSERT_TRUE(wait_for_layout(window));
    // As many quick notches as the body has room for after the first.
    const int quick = static_cast<int>((range() - step - 37) / step);
    // Beside the scan list, which scrolls itself.
    const QPoint at = body->mapToScene({8, body->height() - 8}).toPoint();
    auto settled = [&](double expected) {
        return wait_for_layout(window) && wait_for_layout(window) && y() == expected &&
               !QQmlProperty::read(body, "moving").toBool();
    };
    wheel(window, at, -1);
    EXPECT_TRUE(settled(step)) << y();
    for (int n = 0; n < quick; ++n) wheel(window, at, -1);
    EXPECT_TRUE(settled((1 + quick) * step)) << y() << " after " << quick;
    wheel_pixels(window, at, QPoint(0, -37));
    EXPECT_TRUE(settled((1 + quick) * step + 37)) << y();
}

}  // namespace
