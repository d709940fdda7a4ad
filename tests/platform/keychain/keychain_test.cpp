// The keychain layer against the session's real Secret Service.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>


#include "platform/keychain/child_process.h"
#include "platform/keychain/keychain.h"

namespace kc = tarvo::keychain;

namespace {

constexpr const char* kService = "app.tarvo.test";

class KeychainSecretService : public ::testing::Test {
protected:
    std::shared_ptr<kc::Keychain> keys = kc::secret_service();
    std::string account = "acct-" + std::to_string(std::random_device{}());

    void TearDown() override {
        (void)keys->remove(kService, account);
        (void)keys->remove(kService, account + "-other");
        (void)keys->remove("app.tarvo.test.other", account);
    }
};

}  // namespace

TEST_F(KeychainSecretService, AbsentItemIsNotFound) {
    kc::ReadResult r = keys->read(kService, account);
    EXPECT_EQ(r.status.code, kc::kItemNotFound);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(keys->remove(kService, account).code, kc::kItemNotFound);
}

TEST_F(KeychainSecretService, WriteReadUpdateRemove) {
    const std::string raw("bin\0ary \xff\xfe", 11);
    ASSERT_TRUE(keys->write(kService, account, raw).ok());
    kc::ReadResult r = keys->read(kService, account);
    ASSERT_TRUE(r.status.ok()) << r.status.message;
    EXPECT_EQ(r.data, raw);

    ASSERT_TRUE(keys->write(kService, account, "second").ok());
    EXPECT_EQ(keys->read(kService, account).data, "second");

    ASSERT_TRUE(keys->write(kService, account, "").ok());
    r = keys->read(kService, account);
    EXPECT_TRUE(r.status.ok());
    EXPECT_EQ(r.data, "");

    EXPECT_TRUE(keys->remove(kService, account).ok());
    EXPECT_TRUE(keys->read(kService, account).status.not_found());
}

TEST_F(KeychainSecretService, ServiceAndAccountBothAddressTheItem) {
    ASSERT_TRUE(keys->write(kService, account, "one").ok());
    ASSERT_TRUE(keys->write(kService, account + "-other", "two").ok());
    ASSERT_TRUE(keys->write("app.tarvo.test.other", account, "three").ok());
    EXPECT_EQ(keys->read(kService, account).data, "one");
    EXPECT_EQ(keys->read(kService, account + "-other").data, "two");
    EXPECT_EQ(keys->read("app.tarvo.test.other", account).data, "three");
    EXPECT_TRUE(keys->remove(kService, account).ok());
    EXPECT_EQ(keys->read(kService, account + "-other").data, "two");
    EXPECT_TRUE(keys->read(kService, account).status.not_found());
}

// Without a session bus the Secret Service cannot be reached: that is a
// failure carrying the service's message, never "not found".
TEST_F(KeychainSecretService, AccountsOfAServiceAreListed) {
    ASSERT_TRUE(keys->write(kService, account, "one").ok());
    ASSERT_TRUE(keys->write(kService, account + "-other", "two").ok());
    ASSERT_TRUE(keys->write("app.tarvo.test.other", account + "-third", "three").ok());
    const auto listed = keys->accounts(kService);
    ASSERT_TRUE(listed);
    const auto has = [&](const std::string& a) { return std::find(listed->begin(), listed->end(), a) != listed->end(); };
    EXPECT_TRUE(has(account));
    EXPECT_TRUE(has(account + "-other"));
    EXPECT_FALSE(has(account + "-third"));
    (void)keys->remove("app.tarvo.test.other", account + "-third");
}

TEST(KeychainUnavailable, NoServiceIsAFailureNotAbsence) {
    if (!testing_support::in_child()) {
        EXPECT_TRUE(testing_support::run_in_child(
            {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-test-bus"}, {"DISPLAY", ""}}));
        return;
    }
    kc::ReadResult r = kc::secret_service()->read(kService, "any");
    EXPECT_FALSE(r.status.ok());
    EXPECT_NE(r.status.code, kc::kItemNotFound);
    EXPECT_FALSE(r.status.message.empty());
    kc::Status w = kc::secret_service()->write(kService, "any", "x");
    EXPECT_FALSE(w.ok());
    EXPECT_NE(w.code, kc::kItemNotFound);
}

// A locked keyring that cannot be unlocked (no one to answer the prompt) is
// a failure too: it must not look like an absent item. Runs on a private
// bus and keyring, since locking the shared one would disturb other tests.
TEST(KeychainUnavailable, LockedKeyringIsAFailureNotAbsence) {
    if (testing_support::ran_in_private_keyring("tarvo-locked")) return;
    auto keys = kc::secret_service();
    ASSERT_TRUE(keys->write(kService, "locked", "pw").ok());
    ASSERT_TRUE(testing_support::lock_keyring());

    kc::ReadResult r = keys->read(kService, "locked");
    EXPECT_FALSE(r.status.ok());
    EXPECT_FALSE(r.status.not_found());
    EXPECT_FALSE(r.status.message.empty());
    kc::Status w = keys->write(kService, "locked", "new");
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.not_found());
}

// A keyring loaded from disk while locked shows no items to a search at all:
// the layer must still not answer "not found", and must not write a second
// item beside the hidden one.
TEST(KeychainUnavailable, KeyringLoadedLockedIsAFailureNotAbsence) {
    if (testing_support::ran_in_private_keyring("tarvo-loaded-locked")) return;
    ASSERT_TRUE(kc::secret_service()->write(kService, "hidden", "pw").ok());
    ASSERT_TRUE(testing_support::restart_keyring(false));

    auto keys = kc::secret_service();
    kc::ReadResult r = keys->read(kService, "hidden");
    EXPECT_FALSE(r.status.ok());
    EXPECT_FALSE(r.status.not_found()) << r.status.message;
    EXPECT_FALSE(r.status.message.empty());
    EXPECT_FALSE(keys->write(kService, "hidden", "new").ok());
    kc::ReadResult absent = keys->read(kService, "never-written");
    EXPECT_FALSE(absent.status.not_found()) << "an item may hide in the locked keyring";

    ASSERT_TRUE(testing_support::restart_keyring(true));
    r = keys->read(kService, "hidden");
    ASSERT_TRUE(r.status.ok()) << r.status.message;
    EXPECT_EQ(r.data, "pw");
    EXPECT_TRUE(keys->read(kService, "never-written").status.not_found());
}
