// The window never waits on the secret store: the vault is read in the
// background, a store that does not answer in time leaves it unavailable for
// the run, and passwords that arrive late reach the live pictures.
#include <chrono>

#include <QTest>
#include <gtest/gtest.h>

#include "app/shell/ui.h"
#include "app_fixture.h"
#include "dialog/add_camera.h"
#include "dialog/event.h"
#include "store/fake_keychain.h"
#include "store/temp_home.h"
#include "support/eventually.h"
#include "support/rtsp_fixture.h"
#include "stream/stream.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using namespace std::chrono_literals;

namespace {

class VaultAtStart : public RootWindow {
protected:
    std::shared_ptr<testing_support::GatedKeychain> keys = std::make_shared<testing_support::GatedKeychain>();
    bool gate_open = false;

    // The program's start on the configuration `s` with `keys` as the
    // keychain: the file is loaded, the vault read started, the window shown.
    void start(store::Store s, std::chrono::steady_clock::duration deadline) {
        qt_app();
        s.save();
        tarvo = std::make_unique<app::Tarvo>(store::Store::load_file(keys));
        tarvo->load_vault(deadline);
        engine = std::make_unique<QQmlApplicationEngine>();
        app::init_engine(*engine);
        window = app::open_main_window(*engine, *tarvo);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void open_gate() {
        if (!std::exchange(gate_open, true)) keys->gate.set_value();
    }
    void TearDown() override {
        open_gate();
        RootWindow::TearDown();
    }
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
