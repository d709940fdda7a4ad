// The vault against the session's real Secret Service (gnome-keyring).
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "platform/keychain/child_process.h"

#include "platform/keychain/keychain.h"
#include "store/data_dir.h"
#include "store/id.h"
#include "store/records_json.h"
#include "store/store.h"
#include "store/temp_home.h"

namespace kc = tarvo::keychain;

namespace {

// HOME is private to each test, but the keyring is the session's own and its items outlive the
// process. The fixture therefore removes the vault item before and after each test, and afterwards
// the older items stored under the ids it made.
class StoreVaultKeyring : public ::testing::Test {
protected:
    testing_support::TempHome home;
    std::shared_ptr<kc::Keychain> keys = kc::secret_service();
    std::vector<std::string> ids;

    // An earlier run that was cut short may have left a vault item, which would keep load() from
    // looking at older items. The status is ignored because the item is usually absent.
    void SetUp() override {
        (void)keys->remove("app.tarvo", "cameras");
        // New ids for each test keep older items of different runs apart, and TearDown uses the
        // same list to delete them.
        for (int i = 0; i < 3; ++i) ids.push_back(store::new_id());
    }
    void TearDown() override {
        (void)keys->remove("app.tarvo", "cameras");
        for (const auto& id : ids) (void)keys->remove("app.tarvo.camera", id);
    }

    // Reads the item past the store, so a check sees what the keyring holds and not what a Store
    // has in memory.
    kc::ReadResult vault_item() { return keys->read("app.tarvo", "cameras"); }
};

}  // namespace

// With no configuration file there are no cameras, and loading leaves the keyring without a vault
// item. Compare NoOlderItemsCreatesAnEmptyVaultItem, where configured cameras lead to "{}" being
// written.
TEST_F(StoreVaultKeyring, FirstStartWritesNothing) {
    store::Store s = store::Store::load();
    EXPECT_TRUE(s.vault.empty());
    EXPECT_TRUE(s.vault_available());
    EXPECT_TRUE(vault_item().status.not_found());
}

// The three cameras cover three cases: ids[0] has a readable older item, ids[1] has none, and
// ids[2] has one that cannot be stored as JSON text. Only the first moves and loses its older
// item; the last is reported and left where it is.
TEST_F(StoreVaultKeyring, OlderItemsMoveIntoTheVault) {
    testing_support::write_config(home.data(), ids);
    ASSERT_TRUE(keys->write("app.tarvo.camera", ids[0], "senha-zero").ok());
    ASSERT_TRUE(keys->write("app.tarvo.camera", ids[2], "\xff\xfe not utf-8").ok());
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load();
    EXPECT_EQ(s.password(ids[0]), "senha-zero");
    EXPECT_EQ(s.password(ids[1]), "");
    EXPECT_EQ(s.vault.count(ids[1]), 0u);
    EXPECT_EQ(s.vault.count(ids[2]), 0u) << "bytes that are not UTF-8 are left out";
    EXPECT_TRUE(keys->read("app.tarvo.camera", ids[0]).status.not_found());
    EXPECT_EQ(keys->read("app.tarvo.camera", ids[2]).data, "\xff\xfe not utf-8") << "and their item is kept";
    EXPECT_EQ(log.text(), "warning tarvo::store: keychain: a senha antiga da câmera " + ids[2] +
                              " não é texto UTF-8; o item app.tarvo.camera/" + ids[2] + " fica no chaveiro, fora do cofre\n");
    auto item = vault_item();
    ASSERT_TRUE(item.status.ok()) << item.status.message;
    std::map<std::string, std::string> want{{ids[0], "senha-zero"}};
    // The log capture is still active here, so a second attempt to move ids[2] would add a second
    // warning and fail the count below.
    store::Store reread = store::Store::load();
    EXPECT_EQ(reread.vault, want);
    EXPECT_EQ(log.lines().size(), 1u) << "the kept item is not looked at again once the vault item exists";
}

// The empty object is written even though there was nothing to move. Its presence means that a
// later load finds a vault item and does not search for older ones again.
TEST_F(StoreVaultKeyring, NoOlderItemsCreatesAnEmptyVaultItem) {
    testing_support::write_config(home.data(), ids);
    store::Store s = store::Store::load();
    EXPECT_TRUE(s.vault.empty());
    auto item = vault_item();
    ASSERT_TRUE(item.status.ok()) << item.status.message;
    EXPECT_EQ(item.data, "{}");
}

// A vault item that is not a JSON object of texts: the vault is unavailable
// for the run, so nothing the run does replaces the passwords it may hold.
TEST_F(StoreVaultKeyring, DamagedVaultItemIsNeverOverwritten) {
    testing_support::write_config(home.data(), ids);
    // This older item exposes a migration started by mistake: moving it would delete it, and the
    // read inside the loop would no longer find it.
    ASSERT_TRUE(keys->write("app.tarvo.camera", ids[0], "older").ok());
    // Each text breaks a different rule: not JSON at all, a value that is not a text, an array
    // instead of an object, text after the object, and the same key twice.
    const char* damaged[] = {"not json", R"({"a":1})", R"(["a"])", R"({"a":"x"} trailing)", R"({"a":"x","a":"y"})"};
    for (const char* text : damaged) {
        ASSERT_TRUE(keys->write("app.tarvo", "cameras", text).ok());
        testing_support::LogCapture log(tarvo::log::store());
        store::Store s = store::Store::load();
        EXPECT_TRUE(s.vault.empty()) << text;
        EXPECT_FALSE(s.vault_available()) << text;
        // Setting a password and removing a camera both normally write the vault. Here they may
        // change only the map in memory, and the item must still equal the damaged text exactly.
        s.set_password(ids[1], "typed this run");
        EXPECT_EQ(s.password(ids[1]), "typed this run") << "kept in memory";
        s.remove_camera(ids[1]);
        EXPECT_EQ(vault_item().data, text);
        EXPECT_TRUE(keys->read("app.tarvo.camera", ids[0]).status.ok()) << "no migration";
        ASSERT_EQ(log.lines().size(), 1u) << text;
        EXPECT_TRUE(log.lines()[0].starts_with(
            "error tarvo::store: keychain: o item app.tarvo/cameras não é um objeto JSON de textos ("))
            << log.lines()[0];
        EXPECT_EQ(log.text().find("\"x\""), std::string::npos) << "no password in the log";
    }
    // White space around the object is not damage, unlike the trailing word in the list above.
    ASSERT_TRUE(keys->write("app.tarvo", "cameras", " \n{\"k\":\"v\"}\t").ok());
    store::Store good = store::Store::load();
    EXPECT_TRUE(good.vault_available());
    EXPECT_EQ(good.vault, (std::map<std::string, std::string>{{"k", "v"}}));
}

// Each check loads a new Store, so it sees what reached the keyring and not the memory of s. The
// second password for ids[0] replaces the first, and its quotation marks must survive being
// written as JSON and read back.
TEST_F(StoreVaultKeyring, SetPasswordAndRemoveCamera) {
    testing_support::write_config(home.data(), ids);
    store::Store s = store::Store::load();
    s.set_password(ids[0], "primeira");
    s.set_password(ids[0], "segunda \"com\" aspas");
    s.set_password(ids[1], "outra");
    EXPECT_EQ(s.password(ids[0]), "segunda \"com\" aspas");
    EXPECT_EQ(store::Store::load().vault,
              (std::map<std::string, std::string>{{ids[0], "segunda \"com\" aspas"}, {ids[1], "outra"}}));
    s.remove_camera(ids[0]);
    EXPECT_EQ(store::Store::load().vault, (std::map<std::string, std::string>{{ids[1], "outra"}}));
    auto spec = store::Store::load().spec(ids[1], store::Quality::Main);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->password, "outra");
}

// The vault is read even when the configuration cannot be parsed, and an entry whose id matches no
// camera is kept.
TEST_F(StoreVaultKeyring, BadConfigStillLoadsTheVault) {
    ASSERT_TRUE(keys->write("app.tarvo", "cameras", R"({"elsewhere":"pw"})").ok());
    testing_support::write_file(home.data() / "config.json", "{ broken");
    store::Store s = store::Store::load();
    EXPECT_TRUE(s.cameras.empty());
    EXPECT_EQ(s.password("elsewhere"), "pw");
}

// A keyring that stays locked at start: the vault is unavailable for the run,
// one error is logged, and nothing this run does writes the vault item.
// Runs on a private bus and keyring, since it locks the keyring.
TEST(StoreVaultLocked, LoadMarksTheVaultUnavailable) {
    // When this returns true the rest of the test is skipped in this process, so the locking below
    // does not reach the session's own keyring.
    if (testing_support::ran_in_private_keyring("tarvo-vault-locked")) return;
    auto keys = kc::secret_service();
    // Must be written before the keyring is locked. It gives the vault an item that exists but
    // cannot be read.
    ASSERT_TRUE(keys->write("app.tarvo", "cameras", R"({"c1":"stored"})").ok());
    store::Store cfg;
    cfg.cameras.push_back({"c1", "n", "h", 554, 80, "u", 1, std::nullopt});
    testing_support::write_file(store::data_dir() / "config.json", store::json::store_text(cfg));

    ASSERT_TRUE(testing_support::lock_keyring());

    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load();
    EXPECT_FALSE(s.vault_available());
    EXPECT_TRUE(s.vault.empty());
    s.set_password("c1", "typed");
    s.remove_camera("c1");
    std::string text = log.text();
    // rfind from position 0 only tests the start of the text. The wording after the prefix is left
    // open; what matters is that load, set_password and remove_camera together log a single line.
    EXPECT_EQ(text.rfind("error tarvo::store: keychain: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The keyring is loaded from disk while locked, as after a restart: a search
// then finds no item at all. The vault must not take that for an absent
// item: no migration, no write of "{}", and nothing this run does replaces
// the stored vault once the keyring is unlocked again.
TEST(StoreVaultLocked, KeyringLoadedLockedIsNotAnAbsentVault) {
    if (testing_support::ran_in_private_keyring("tarvo-vault-loaded-locked")) return;
    auto keys = kc::secret_service();
    ASSERT_TRUE(keys->write("app.tarvo", "cameras", R"({"c1":"stored"})").ok());
    // If the locked keyring were taken for one without a vault item, this older password would be
    // moved into a new item and then deleted. The reads at the end would show both.
    ASSERT_TRUE(keys->write("app.tarvo.camera", "c2", "older").ok());
    store::Store cfg;
    cfg.cameras.push_back({"c1", "n", "h", 554, 80, "u", 1, std::nullopt});
    cfg.cameras.push_back({"c2", "n", "h", 554, 80, "u", 2, std::nullopt});
    testing_support::write_file(store::data_dir() / "config.json", store::json::store_text(cfg));
    ASSERT_TRUE(testing_support::restart_keyring(false));

    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load();
    EXPECT_FALSE(s.vault_available());
    EXPECT_TRUE(s.vault.empty());
    // Either change, if written, would replace {"c1":"stored"} with something else.
    s.set_password("c2", "typed");
    s.remove_camera("c1");
    EXPECT_EQ(log.lines().size(), 1u) << log.text();

    // The stored values can be compared only after the keyring is unlocked. The last load also
    // shows that c2's older item is still not moved, because a vault item exists.
    ASSERT_TRUE(testing_support::restart_keyring(true));
    EXPECT_EQ(keys->read("app.tarvo", "cameras").data, R"({"c1":"stored"})");
    EXPECT_EQ(keys->read("app.tarvo.camera", "c2").data, "older");
    EXPECT_EQ(store::Store::load().vault, (std::map<std::string, std::string>{{"c1", "stored"}}));
}

// A session bus that takes the connection and never answers, as when D-Bus
// is being auto-launched and hangs: the Secret Service calls block for good,
// yet reading the vault ends at its deadline with the vault unavailable.
TEST(StoreVaultSilentBus, ReadEndsAtTheDeadline) {
    // The test runs in two processes. The parent opens the silent socket and starts the child with
    // the bus address pointing to it; the child skips this block and does the actual reading. The
    // socket is closed only after run_in_child returns, since the child needs a bus that accepts
    // and stays quiet, not one that refuses.
    if (!testing_support::in_child()) {
        // The process id keeps runs at the same time from sharing a socket path.
        std::string path = ::testing::TempDir() + "tarvo-silent-bus-" + std::to_string(::getpid());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 16), 0);  // connections wait in the backlog, unanswered
        testing_support::TempHome home;
        EXPECT_TRUE(testing_support::run_in_child(
            {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path}, {"DISPLAY", ""}, {"HOME", home.path().string()}}));
        ::close(fd);
        ::unlink(path.c_str());
        return;
    }
    testing_support::write_config(store::data_dir(), {"c1"});
    testing_support::LogCapture log(tarvo::log::store());
    // load_file leaves the vault unread, so the read can be driven here with a deadline of its
    // own.
    store::Store s = store::Store::load_file();
    boost::asio::io_context io;
    std::optional<store::VaultRead> read;
    boost::asio::co_spawn(io, s.vault_reader(std::chrono::seconds(1)),
                          [&](std::exception_ptr, store::VaultRead r) { read = std::move(r); });
    // Returns once the coroutine has finished and its handler has filled read, which happens at
    // the deadline even though the bus call never returns.
    io.run();
    ASSERT_TRUE(read);
    s.take_vault(std::move(*read));
    EXPECT_FALSE(s.vault_available());
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu em 1 s: deadline has "
                          "elapsed; as senhas ficam só na memória nesta execução\n");
    s.set_password("c1", "typed");
    EXPECT_EQ(s.password("c1"), "typed");
    // The reading thread is still blocked; the process ends regardless.
}
