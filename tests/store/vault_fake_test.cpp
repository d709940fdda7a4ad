// The vault's handling of keychain failures, on a keychain that can be made
// to fail at will. The same paths run against the real Secret Service in
// tests/store/vault.
#include <gtest/gtest.h>

#include "store/fake_keychain.h"
#include "store/records_json.h"
#include "store/store.h"
#include "store/temp_home.h"

namespace kc = tarvo::keychain;
using testing_support::FakeKeychain;

namespace {

class StoreVaultFailures : public ::testing::Test {
protected:
    testing_support::TempHome home;
    std::shared_ptr<FakeKeychain> keys = std::make_shared<FakeKeychain>();
};

}  // namespace

TEST_F(StoreVaultFailures, LockedOrMissingServiceKeepsPasswordsInMemory) {
    testing_support::write_config(home.data(), {"c1", "c2"});
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"stored"})";
    keys->items[{"app.tarvo.camera", "c2"}] = "older";
    keys->read_failure = kc::Status{kc::kInteractionNotAllowed, "Cannot unlock the keyring"};
    testing_support::LogCapture log(tarvo::log::store());

    store::Store s = store::Store::load(keys);
    EXPECT_FALSE(s.vault_available());
    EXPECT_TRUE(s.vault.empty());
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: Cannot unlock the keyring\n");

    s.set_password("c1", "typed this run");
    EXPECT_EQ(s.password("c1"), "typed this run");
    s.remove_camera("c1");
    s.set_password("c3", "x");
    s.store_vault();
    EXPECT_EQ(keys->count("write"), 0u);
    EXPECT_EQ(keys->count("remove"), 0u);
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"c1":"stored"})");
    EXPECT_EQ((keys->items[{"app.tarvo.camera", "c2"}]), "older");
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: Cannot unlock the keyring\n") << "logged once";
}

TEST_F(StoreVaultFailures, MigrationWritesFirstAndDeletesOnlyAfterSuccess) {
    testing_support::write_config(home.data(), {"c1", "c2", "c3"});
    keys->items[{"app.tarvo.camera", "c1"}] = "p1";
    keys->items[{"app.tarvo.camera", "c3"}] = "p3";
    store::Store s = store::Store::load(keys);
    EXPECT_TRUE(s.vault_available());
    EXPECT_EQ(s.vault, (std::map<std::string, std::string>{{"c1", "p1"}, {"c3", "p3"}}));
    EXPECT_EQ(keys->calls, (std::vector<std::string>{
                               "read app.tarvo/cameras",
                               "read app.tarvo.camera/c1",
                               "read app.tarvo.camera/c2",
                               "read app.tarvo.camera/c3",
                               "write app.tarvo/cameras",
                               "remove app.tarvo.camera/c1",
                               "remove app.tarvo.camera/c3",
                           }));
}

TEST_F(StoreVaultFailures, FailedMigrationWriteKeepsOlderItems) {
    testing_support::write_config(home.data(), {"c1"});
    keys->items[{"app.tarvo.camera", "c1"}] = "p1";
    keys->write_failure = kc::Status{kc::kNotAvailable, "Prompt dismissed"};
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load(keys);
    EXPECT_EQ(s.password("c1"), "p1");
    EXPECT_EQ(keys->count("remove"), 0u);
    EXPECT_EQ((keys->items[{"app.tarvo.camera", "c1"}]), "p1");
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: Prompt dismissed\n");

    // The next start finds the older item again; the write now succeeds.
    keys->write_failure.reset();
    store::Store again = store::Store::load(keys);
    EXPECT_EQ(again.password("c1"), "p1");
    EXPECT_EQ(keys->items.count({"app.tarvo.camera", "c1"}), 0u);
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"c1":"p1"})");
}

TEST_F(StoreVaultFailures, FailedWriteIsLoggedAndRetriedWithTheWholeMap) {
    store::Store s = store::Store::load(keys);
    s.set_password("a", "1");
    keys->write_failure = kc::Status{-25293, ""};
    testing_support::LogCapture log(tarvo::log::store());
    s.set_password("b", "2");
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: -25293\n");
    EXPECT_EQ(s.password("b"), "2");
    keys->write_failure.reset();
    s.set_password("c", "3");
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"a":"1","b":"2","c":"3"})");
}

TEST_F(StoreVaultFailures, PasswordsNeverReachTheConfigFile) {
    store::Store s = store::Store::load(keys);
    s.cameras.push_back({"c1", "n", "h", 554, 80, "u", 1, std::nullopt});
    s.set_password("c1", "hunter2-segredo");
    s.save();
    EXPECT_EQ(testing_support::read_file(home.data() / "config.json").find("hunter2"), std::string::npos);
}
