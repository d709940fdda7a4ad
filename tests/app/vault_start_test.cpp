// The window never waits on the secret store: the vault is read in the
// background, a store that does not answer in time leaves it unavailable for
// the run, and passwords that arrive late reach the live pictures. Only the
// program's end waits, boundedly, for the vault writes still to land.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Before Qt: GLib's headers use names that Qt makes keywords.
#include "platform/keychain/child_process.h"

#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/shell/ui.h"
#include "app_fixture.h"
#include "dialog/add_camera.h"
#include "dialog/event.h"
#include "platform/keychain/keychain.h"
#include "store/fake_keychain.h"
#include "store/temp_home.h"
#include "support/device_sim.h"
#include "support/eventually.h"
#include "support/rtsp_fixture.h"
#include "stream/stream.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using namespace std::chrono_literals;
using app::Page;
using tarvo::testing::DeviceSim;

namespace {

// The wrapper that runs a test's child on a session bus of its own whose
// Secret Service (tests/peers/secrets_holding_writes.py) takes `args`: how
// it holds writes, and the item it holds at the start.
std::vector<std::string> holding_secret_service(std::vector<std::string> args) {
    std::vector<std::string> wrapper{"dbus-run-session", "--", "/usr/bin/python3",
                                     TARVO_SOURCE_DIR "/tests/peers/secrets_holding_writes.py"};
    wrapper.insert(wrapper.end(), args.begin(), args.end());
    return wrapper;
}

class VaultAtStart : public RootWindow {
protected:
    std::shared_ptr<testing_support::GatedKeychain> keys = std::make_shared<testing_support::GatedKeychain>();
    bool gate_open = false;

    // The program's start on the configuration `s` with `keys` as the
    // keychain: the file is loaded, the vault read started, the window shown.
    void start(store::Store s, std::chrono::steady_clock::duration deadline,
               std::shared_ptr<tarvo::keychain::Keychain> keychain = nullptr) {
        qt_app();
        s.save();
        tarvo = std::make_unique<app::Tarvo>(
            store::Store::load_file(keychain ? std::move(keychain) : std::shared_ptr<tarvo::keychain::Keychain>(keys)));
        tarvo->load_vault(deadline);
        engine = std::make_unique<QQmlApplicationEngine>();
        app::init_engine(*engine);
        window = app::open_main_window(*engine, *tarvo);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // From the first camera's page, its dialog saves it renamed with the
    // password "nova"; the cameras page must come well before the secret
    // store's 5 s, whatever the store does with the write.
    void save_first_camera_with_new_password() {
        const std::string id = tarvo->store.cameras.at(0).id;
        tarvo->go(Page::camera(id));
        ASSERT_TRUE(wait_for([&] { return shown("page-camera"); }));
        tarvo->open_dialog(QString::fromStdString(id));
        store::Camera renamed = tarvo->store.cameras.at(0);
        renamed.name += " 2";
        const auto saved_at = std::chrono::steady_clock::now();
        emit tarvo->dialog_view()->dialog_event(dialog::DialogEvent::saved({{renamed, "nova"}}, true));
        ASSERT_TRUE(wait_for([&] { return shown("page-cameras"); }, 4000));
        EXPECT_LT(std::chrono::steady_clock::now() - saved_at, 4s)
            << "the save reaches the cameras page well before the secret store's 5 s";
    }
    // Ctrl+Q, then the application's event loop runs to its end as the
    // program's does, the end of it included (aboutToQuit). How long that
    // took from the key on.
    std::chrono::steady_clock::duration quit_with_ctrl_q() {
        if (!QTest::qWaitForWindowActive(window)) ADD_FAILURE() << "the window is not active";
        std::chrono::steady_clock::time_point pressed;
        QTimer::singleShot(0, window, [&] {
            pressed = std::chrono::steady_clock::now();
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        });
        // Should the key not close the window, the test ends all the same.
        bool given_up = false;
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            given_up = true;
            QCoreApplication::quit();
        });
        safety.start(120s);
        auto ending = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            EXPECT_EQ(QThread::currentThread()->loopLevel(), 0) << "no event loop runs while the end waits";
        });
        QGuiApplication::exec();
        const auto took = std::chrono::steady_clock::now() - pressed;
        QObject::disconnect(ending);
        EXPECT_FALSE(given_up) << "Ctrl+Q closed the window";
        EXPECT_FALSE(window->isVisible());
        return took;
    }
    // Two new cameras saved from the add dialog, with the passwords "um" and
    // "dois"; the sidebar toggled just before, its save still pending.
    void save_two_new_cameras() {
        tarvo->set_save_delay(std::chrono::hours(1));
        tarvo->toggle_sidebar();
        tarvo->open_dialog();
        ASSERT_NE(tarvo->dialog_view(), nullptr);
        emit tarvo->dialog_view()->dialog_event(dialog::DialogEvent::saved(
            {{camera("c1", "Portão"), "um"}, {camera("c2", "Garagem", "192.168.0.11"), "dois"}}, true));
        ASSERT_EQ(tarvo->store.cameras.size(), 2u);
    }
    // The start on an empty configuration against the session's Secret
    // Service, its read answered, then two new cameras saved as
    // save_two_new_cameras saves them; `log` captures the store's log.
    void start_on_the_secret_service_and_save_two_new_cameras(testing_support::LogCapture& log) {
        ASSERT_NO_FATAL_FAILURE(start(store::Store{}, 120s, tarvo::keychain::secret_service()));
        ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
        ASSERT_TRUE(tarvo->store.vault_available()) << log.text();
        ASSERT_NO_FATAL_FAILURE(save_two_new_cameras());
    }
    void open_gate() {
        if (!std::exchange(gate_open, true)) keys->gate.set_value();
    }
    void TearDown() override {
        open_gate();
        RootWindow::TearDown();
    }
};

// A camera of the device peer, with the user "admin".
store::Camera on_device(const DeviceSim& sim, std::string id, std::uint32_t channel) {
    store::Camera c = camera(std::move(id), "Câmera " + std::to_string(channel), "127.0.0.1", channel);
    c.http_port = sim.port();
    return c;
}

// The peer answered at least `times` snapshot requests, each made with the
// credentials it asks for ("none" for a peer that asks for none).
bool asked_for_snapshot(const DeviceSim& sim, std::size_t times = 1) {
    std::size_t n = 0;
    for (const auto& r : sim.requests())
        n += r.path.find("snapshot.cgi") != std::string::npos && r.auth == sim.options().auth;
    return n >= times;
}

// Opens the gate of `keys` after `limit` at the latest: a test whose code
// under test waits for the gate ends instead of hanging.
class OpensGateLater {
public:
    OpensGateLater(std::shared_ptr<testing_support::WritesHeldKeychain> keys, std::chrono::seconds limit)
        : thread_([this, keys, limit] {
              std::unique_lock lock(mutex_);
              wake_.wait_for(lock, limit, [&] { return done_; });
              keys->gate.set_value();
          }) {}
    ~OpensGateLater() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

TEST_F(VaultAtStart, WindowComesFirstAndThePasswordsFollow) {
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"segredo"})";
    store::Store s;
    s.cameras = {camera("c1", "Portão")};
    ASSERT_NO_FATAL_FAILURE(start(s, 120s));
    ASSERT_TRUE(wait_for([&] { return shown("card-c1"); }));
    EXPECT_TRUE(tarvo->store.vault_pending()) << "the window is up while the secret store has not answered";
    EXPECT_EQ(tarvo->store.password("c1"), "");

    open_gate();
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    EXPECT_TRUE(tarvo->store.vault_available());
    EXPECT_EQ(tarvo->store.password("c1"), "segredo");
}

TEST_F(VaultAtStart, AnEditSavedBeforeTheVaultAnswersKeepsTheStoredPassword) {
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"segredo"})";
    store::Store s;
    s.cameras = {camera("c1", "Portão")};
    ASSERT_NO_FATAL_FAILURE(start(s, 120s));
    ASSERT_TRUE(tarvo->store.vault_pending());

    // The edit dialog was shown the empty text; the user renames and saves.
    tarvo->open_dialog("c1");
    store::Camera renamed = tarvo->store.cameras.at(0);
    renamed.name = "Portão 2";
    ASSERT_NE(tarvo->dialog_view(), nullptr);
    emit tarvo->dialog_view()->dialog_event(dialog::DialogEvent::saved({{renamed, ""}}, true));

    open_gate();
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    EXPECT_EQ(tarvo->store.password("c1"), "segredo");
    EXPECT_EQ(tarvo->store.cameras.at(0).name, "Portão 2");
}

TEST_F(VaultAtStart, SecretStoreNotAnsweringInTimeIsUnavailableForTheRun) {
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"segredo"})";
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s;
    s.cameras = {camera("c1", "Portão")};
    ASSERT_NO_FATAL_FAILURE(start(s, 500ms));
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    EXPECT_FALSE(tarvo->store.vault_available());
    EXPECT_TRUE(shown("card-c1"));
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu em 500 ms: deadline "
                          "has elapsed; as senhas ficam só na memória nesta execução\n");

    // A password typed in this run stays in memory; the stored vault is
    // never replaced, not even once the store answers.
    tarvo->store.set_password("c1", "nova");
    open_gate();
    ASSERT_TRUE(tarvo::testing::eventually([&] { return keys.use_count() == 2; }, 60s)) << "the read ends";
    EXPECT_EQ(keys->count("write"), 0u);
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"c1":"segredo"})");
    EXPECT_EQ(tarvo->store.password("c1"), "nova");
    EXPECT_EQ(log.lines().size(), 1u);
}

// While the vault is read, the card of a camera with a user waits for its
// password rather than asking the camera without one; once the password is
// there its picture starts with it and plays. A camera without a user needs
// no password and plays from the start, undisturbed.
TEST_F(VaultAtStart, PicturesNeedingAPasswordWaitForTheVault) {
    auto server = tarvo::testing::started(
        {.codec = "h264", .width = 320, .height = 240, .auth = "basic", .user = "admin", .password = "segredo"});
    ASSERT_TRUE(server);
    auto open = tarvo::testing::started({.codec = "h264", .width = 320, .height = 240});
    ASSERT_TRUE(open);
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"segredo"})";
    store::Store s;
    store::Camera without_user = served(*open, "c2", "Sem usuário", 1);
    without_user.user.clear();
    s.cameras = {served(*server, "c1", "Portão", 1), without_user};
    ASSERT_NO_FATAL_FAILURE(start(s, 120s));
    ASSERT_TRUE(wait_for([&] {
        video::VideoView* other = tarvo->kept_video("cam:c2:sub");
        return tarvo->kept_video("cam:c1:sub") && other && other->has_picture();
    }));
    video::VideoView* before = tarvo->kept_video("cam:c1:sub");
    video::VideoView* other = tarvo->kept_video("cam:c2:sub");
    EXPECT_EQ(stream::hub_entries(), 1u) << "only the camera without a user has a session";
    EXPECT_FALSE(before->has_picture());

    open_gate();
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    EXPECT_TRUE(wait_for(
        [&] {
            video::VideoView* v = tarvo->kept_video("cam:c1:sub");
            return v && v != before && v->has_picture();
        },
        60000))
        << "the card of c1 plays with its password";
    EXPECT_EQ(tarvo->kept_video("cam:c2:sub"), other);
}

// While the vault is read nothing asks a device: not the dashboards page's
// thumbnails, not a dialog save nor a camera removal (both restart the
// watchers). Once it answers, the devices are asked with their passwords,
// never without one.
TEST_F(VaultAtStart, NoDeviceIsAskedBeforeTheVaultAnswers) {
    auto sim = DeviceSim::start({.auth = "digest", .password = "segredo"});
    ASSERT_TRUE(sim) << sim.error().text();
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"segredo","c2":"segredo"})";
    store::Store s;
    s.cameras = {on_device(**sim, "c1", 1), on_device(**sim, "c2", 2), camera("c3", "Outra", "192.168.0.12")};
    s.dashboards = {dashboard("d1", "Casa")};
    ASSERT_NO_FATAL_FAILURE(start(s, 120s));
    ASSERT_TRUE(tarvo->store.vault_pending());

    tarvo->go(Page::cameras());
    tarvo->go(Page::dashboards());
    tarvo->open_dialog("c3");
    store::Camera renamed = tarvo->store.cameras.at(2);
    renamed.name = "Outra 2";
    emit tarvo->dialog_view()->dialog_event(dialog::DialogEvent::saved({{renamed, ""}}, true));
    tarvo->remove_camera("c2");
    tarvo->go(Page::dashboards());
    EXPECT_EQ(tarvo->watcher_count(), 0u);
    EXPECT_FALSE(tarvo->thumbs_pending());

    open_gate();
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    EXPECT_TRUE((*sim)->wait_streams_opened(1, 60s));
    EXPECT_TRUE(wait_for([&] { return asked_for_snapshot(**sim); }, 60000));
    EXPECT_EQ(tarvo->watcher_count(), 1u);
    for (const auto& r : (*sim)->requests()) EXPECT_NE(r.auth, "wrong") << r.path;
}

// When the vault stays unavailable, a camera with a user whose password the
// run does not know is never asked with the empty text: no watcher, no
// thumbnail, no stream, and its tile says why. A camera without a user is
// watched as usual, and a password typed in this run is used.
TEST_F(VaultAtStart, WithoutTheVaultNoCameraIsAskedWithoutItsPassword) {
    auto locked = DeviceSim::start({.auth = "digest", .password = "segredo"});
    ASSERT_TRUE(locked) << locked.error().text();
    auto open = DeviceSim::start({.auth = "none"});
    ASSERT_TRUE(open) << open.error().text();
    store::Store s;
    store::Camera needs_none = on_device(**open, "c2", 1);
    needs_none.user.clear();
    s.cameras = {on_device(**locked, "c1", 1), needs_none, camera("c3", "Outra", "192.168.0.12")};
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "c1", {0, 0, 4, 4}), tile("t2", "c2", {4, 0, 4, 4})};
    s.dashboards = {d};
    ASSERT_NO_FATAL_FAILURE(start(s, 500ms));
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    ASSERT_FALSE(tarvo->store.vault_available());

    // The start, a camera removal and a visit of the dashboards page ask
    // the device that needs no password, twice for its thumbnail.
    ASSERT_TRUE((*open)->wait_streams_opened(1, 60s));
    ASSERT_TRUE(wait_for([&] { return asked_for_snapshot(**open); }, 60000));
    tarvo->remove_camera("c3");
    tarvo->go(Page::cameras());
    tarvo->go(Page::dashboards());
    ASSERT_TRUE((*open)->wait_streams_opened(2, 60s));
    ASSERT_TRUE(wait_for([&] { return asked_for_snapshot(**open, 2); }, 60000));
    EXPECT_EQ(tarvo->watcher_count(), 1u);

    tarvo->go(Page::dashboard("d1"));
    ASSERT_TRUE(wait_for([&] { return tarvo->kept_video("tile:t1:Sub") != nullptr; }));
    video::VideoView* t1 = tarvo->kept_video("tile:t1:Sub");
    EXPECT_TRUE(wait_for([&] { return t1->overlay_text() == QString::fromUtf8(app::Tarvo::kNoPasswordText.data(),
                                                                          app::Tarvo::kNoPasswordText.size()); }))
        << t1->overlay_text().toStdString();
    EXPECT_TRUE(t1->overlay_shown());
    EXPECT_TRUE((*locked)->requests().empty());

    // The user types the password again.
    tarvo->open_dialog("c1");
    emit tarvo->dialog_view()->dialog_event(
        dialog::DialogEvent::saved({{tarvo->store.cameras.at(0), "segredo"}}, false));
    EXPECT_EQ(tarvo->watcher_count(), 2u);
    EXPECT_TRUE((*locked)->wait_streams_opened(1, 60s));
    for (const auto& r : (*locked)->requests()) EXPECT_NE(r.auth, "wrong") << r.path;
}

// A secret store that answers reads but hangs on writes never holds the
// window: a dialog save lands on the cameras page at once and the window
// keeps drawing while the write waits. The password stays in memory; the
// write that does not answer in time is logged once and nothing more is
// written in the run.
TEST_F(VaultAtStart, AWriteTheSecretStoreNeverAnswersDoesNotHoldTheWindow) {
    auto held = std::make_shared<testing_support::WritesHeldKeychain>();
    held->items[{"app.tarvo", "cameras"}] = R"({"c1":"segredo","c2":"outra"})";
    OpensGateLater ends(held, 30s);
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s;
    s.cameras = {camera("c1", "Portão"), camera("c2", "Garagem", "192.168.0.11")};
    ASSERT_NO_FATAL_FAILURE(start(s, 120s, held));
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    ASSERT_TRUE(tarvo->store.vault_available());
    ASSERT_NO_FATAL_FAILURE(save_first_camera_with_new_password());
    EXPECT_EQ(held->writes_ended, 0) << "the cameras page came while the write was held";
    ASSERT_TRUE(wait_for([&] { return held->writes_begun == 1; }));

    std::atomic<int> frames{0};
    auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    EXPECT_TRUE(wait_for([&] {
        window->update();
        return frames >= 3;
    })) << "the window draws";
    QObject::disconnect(counting);
    EXPECT_EQ(held->writes_ended, 0) << "while the write waits";
    EXPECT_EQ(tarvo->store.password("c1"), "nova");

    ASSERT_TRUE(wait_for([&] { return !log.lines().empty(); }, 60000));
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu em 5 s: deadline has "
                          "elapsed; as senhas ficam só na memória nesta execução\n");
    tarvo->remove_camera("c2");
    EXPECT_FALSE(tarvo->vault_write_task.pending()) << "nothing more is written";
    EXPECT_EQ(held->writes_begun, 1);
    EXPECT_EQ(tarvo->store.password("c1"), "nova");
    EXPECT_EQ(log.lines().size(), 1u);
}

// The same against a real Secret Service on a bus of the test's own, one that
// answers the vault's read and never answers a write: the save still lands
// on the cameras page while the write waits, and the window keeps drawing.
TEST_F(VaultAtStart, AWriteARealSecretServiceNeverAnswersDoesNotHoldTheWindow) {
    if (!testing_support::in_child()) {
        EXPECT_TRUE(testing_support::run_in_child(
            {}, holding_secret_service({"app.tarvo", "cameras", R"({"c1":"segredo"})"})));
        return;
    }
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s;
    s.cameras = {camera("c1", "Portão")};
    ASSERT_NO_FATAL_FAILURE(start(s, 120s, tarvo::keychain::secret_service()));
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    ASSERT_EQ(tarvo->store.password("c1"), "segredo") << log.text();
    ASSERT_NO_FATAL_FAILURE(save_first_camera_with_new_password());
    ASSERT_TRUE(tarvo->vault_write_task.pending()) << "the cameras page came while the write was unanswered";

    std::atomic<int> frames{0};
    auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (tarvo->vault_write_task.pending()) ++frames;
    });
    EXPECT_TRUE(wait_for([&] {
        window->update();
        return frames >= 3 || !tarvo->vault_write_task.pending();
    }));
    QObject::disconnect(counting);
    EXPECT_GE(frames, 3) << "the window draws while the write waits";
    EXPECT_EQ(tarvo->store.password("c1"), "nova");

    ASSERT_TRUE(wait_for([&] { return !log.lines().empty(); }, 60000));
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu em 5 s: deadline has "
                          "elapsed; as senhas ficam só na memória nesta execução\n")
        << "the write was held by the secret store";
}

// A dialog save of several cameras writes the vault once, and that one write
// holds every password.
TEST_F(VaultAtStart, ASaveOfSeveralCamerasWritesTheVaultOnceWithEveryPassword) {
    auto plain = std::make_shared<testing_support::FakeKeychain>();
    plain->items[{"app.tarvo", "cameras"}] = "{}";
    ASSERT_NO_FATAL_FAILURE(start(store::Store{}, 120s, plain));
    ASSERT_TRUE(wait_for([&] { return !tarvo->store.vault_pending(); }, 60000));
    ASSERT_NO_FATAL_FAILURE(save_two_new_cameras());
    ASSERT_TRUE(wait_for([&] { return !tarvo->vault_write_task.pending(); }, 60000));
    EXPECT_EQ(plain->count("write"), 1u);
    EXPECT_EQ((plain->items[{"app.tarvo", "cameras"}]), R"({"c1":"um","c2":"dois"})");
}

// A Secret Service that answers each write a second late: two cameras saved
// and the program quit at once, its end waits for the write, and a new run
// reads both passwords.
TEST_F(VaultAtStart, PasswordsSavedJustBeforeQuittingAreReadByTheNextRun) {
    if (!testing_support::in_child()) {
        EXPECT_TRUE(testing_support::run_in_child(
            {}, holding_secret_service({"--answer-after", "1", "app.tarvo", "cameras", "{}"})));
        return;
    }
    testing_support::LogCapture log(tarvo::log::store());
    ASSERT_NO_FATAL_FAILURE(start_on_the_secret_service_and_save_two_new_cameras(log));
    quit_with_ctrl_q();

    store::Store next = store::Store::load(tarvo::keychain::secret_service());
    EXPECT_EQ(next.cameras.size(), 2u);
    EXPECT_TRUE(next.sidebar_hidden) << "the pending save was written too";
    EXPECT_EQ(next.password("c1"), "um");
    EXPECT_EQ(next.password("c2"), "dois");
    EXPECT_EQ(log.text(), "");
}

// A Secret Service that never answers a write: the program's end waits no
// longer than the vault's deadline, the configuration is written all the
// same, and the passwords that could not be kept are named in one error.
TEST_F(VaultAtStart, QuittingWaitsForAWriteTheSecretServiceNeverAnswersOnlyUntilTheDeadline) {
    if (!testing_support::in_child()) {
        EXPECT_TRUE(testing_support::run_in_child(
            {}, holding_secret_service({"app.tarvo", "cameras", "{}"})));
        return;
    }
    testing_support::LogCapture log(tarvo::log::store());
    ASSERT_NO_FATAL_FAILURE(start_on_the_secret_service_and_save_two_new_cameras(log));
    const auto end_took = quit_with_ctrl_q();
    // The vault's 5 s, and the few seconds a loaded machine may take to
    // write the configuration and close down.
    EXPECT_LT(end_took, 5s + 8s) << "bounded by the vault's 5 s deadline";
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu antes do fim do "
                          "programa; as senhas alteradas nesta execução podem não ter sido guardadas\n");

    store::Store next = store::Store::load_file();
    EXPECT_EQ(next.cameras.size(), 2u);
    EXPECT_TRUE(next.sidebar_hidden);
}
