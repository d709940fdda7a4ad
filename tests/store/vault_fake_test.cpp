// The vault's handling of keychain failures, on a keychain that can be made
// to fail at will. The same paths run against the real Secret Service in
// tests/store/vault.

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "store/fake_keychain.h"
#include "store/records_json.h"
#include "store/store.h"
#include "store/temp_home.h"
#include "store/vault_read.h"
#include "support/eventually.h"

namespace kc = tarvo::keychain;
using testing_support::FakeKeychain;

namespace {

// The test and the store share one fake keychain, so a test can place items and failures before
// loading and afterwards inspect the items and the recorded calls. HOME is private, which keeps
// configuration files apart.
class StoreVaultFailures : public ::testing::Test {
protected:
    testing_support::TempHome home;
    std::shared_ptr<FakeKeychain> keys = std::make_shared<FakeKeychain>();

    // Writes left to the caller, as at the program's end: the write of c1's
    // password handed out (the one running) and the write adding c2's queued
    // behind it. Returns the running one; empty when none was handed out.
    static auto one_write_running_and_one_queued(store::Store& s) {
        // Must come before the first password is set: from here on a change waits for
        // next_vault_write to hand its write out, instead of being written inside set_password.
        s.defer_vault_writes([] {});
        s.set_password("c1", "um");
        // Taken before c2 is set, so this write holds only c1's password and c2 needs a second
        // one. The 60 seconds are only an upper bound, far beyond what the tests need.
        auto running = s.next_vault_write(std::chrono::seconds(60));
        s.set_password("c2", "dois");
        return running;
    }
};

}  // namespace

// A failed read must not be treated as an absent vault. c1 has a stored password and c2 an older
// item, so either an overwrite or a migration would change something that is checked at the end.
TEST_F(StoreVaultFailures, LockedOrMissingServiceKeepsPasswordsInMemory) {
    testing_support::write_config(home.data(), {"c1", "c2"});
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"stored"})";
    keys->items[{"app.tarvo.camera", "c2"}] = "older";
    // Has to be set before load, which does the reading.
    keys->read_failure = kc::Status{kc::kInteractionNotAllowed, "Cannot unlock the keyring"};
    testing_support::LogCapture log(tarvo::log::store());

    store::Store s = store::Store::load(keys);
    EXPECT_FALSE(s.vault_available());
    EXPECT_TRUE(s.vault.empty());
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: Cannot unlock the keyring\n");

    // These calls go through each way a write could start: setting a password, removing a camera
    // that has one in memory, adding a new id, and storing the vault outright. None may reach the
    // keychain or log again.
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

// The full list of calls fixes the order. The missing vault item is found first, then each
// camera's older item is read, then all found passwords are written at once, and only then are the
// older items deleted. A stop between write and delete leaves two copies instead of none. c2 had
// no item, so nothing is removed for it.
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

// A keychain that lists the accounts of a service, as the Secret Service
// does: the move of older items reads only the items that exist, whatever
// the number of cameras.
TEST_F(StoreVaultFailures, MigrationReadsOnlyTheOlderItemsTheKeychainLists) {
    // Adds a list of accounts to the fake, which otherwise leads to one read per camera, as the
    // test above shows. The call is recorded too, so its place in the order is checked.
    struct Listing : FakeKeychain {
        std::optional<std::vector<std::string>> accounts(std::string_view service) override {
            calls.push_back("accounts " + std::string(service));
            std::vector<std::string> out;
            for (const auto& [key, data] : items)
                if (key.first == service) out.push_back(key.second);
            return out;
        }
    };
    auto listing = std::make_shared<Listing>();
    std::vector<std::string> ids;
    // Ten thousand cameras with two older items between them: the expected calls hold two reads,
    // not ten thousand.
    for (int i = 1; i <= 10000; ++i) ids.push_back("c" + std::to_string(i));
    testing_support::write_config(home.data(), ids);
    listing->items[{"app.tarvo.camera", "c7"}] = "p7";
    listing->items[{"app.tarvo.camera", "c9999"}] = "p9999";
    listing->items[{"app.tarvo.camera", "gone"}] = "kept";  // no camera has it
    store::Store s = store::Store::load(listing);
    EXPECT_TRUE(s.vault_available());
    EXPECT_EQ(s.vault, (std::map<std::string, std::string>{{"c7", "p7"}, {"c9999", "p9999"}}));
    // The account "gone" is listed, but it is neither read nor removed because no configured
    // camera has that id.
    EXPECT_EQ(listing->calls, (std::vector<std::string>{
                                  "read app.tarvo/cameras",
                                  "accounts app.tarvo.camera",
                                  "read app.tarvo.camera/c7",
                                  "read app.tarvo.camera/c9999",
                                  "write app.tarvo/cameras",
                                  "remove app.tarvo.camera/c7",
                                  "remove app.tarvo.camera/c9999",
                              }));
}

// A failed write during the move must not cost the password: it is usable in memory for this run,
// and the older item stays as the only stored copy, ready for the next start.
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

// Each write carries the whole map, so a failed one needs no retry of its own. "b" fails to be
// stored but stays in memory, and the write caused by "c" then stores "a", "b" and "c" together.
TEST_F(StoreVaultFailures, FailedWriteIsLoggedAndRetriedWithTheWholeMap) {
    store::Store s = store::Store::load(keys);
    s.set_password("a", "1");
    // The message is empty, so the log line shows the numeric code in its place.
    keys->write_failure = kc::Status{-25293, ""};
    testing_support::LogCapture log(tarvo::log::store());
    s.set_password("b", "2");
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: -25293\n");
    EXPECT_EQ(s.password("b"), "2");
    keys->write_failure.reset();
    s.set_password("c", "3");
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"a":"1","b":"2","c":"3"})");
}

// The password is kept in the vault map beside the cameras, and save() must not carry it into the
// file. Searching for just the start of it also catches a partial copy.
TEST_F(StoreVaultFailures, PasswordsNeverReachTheConfigFile) {
    store::Store s = store::Store::load(keys);
    s.cameras.push_back({"c1", "n", "h", 554, 80, "u", 1, std::nullopt});
    s.set_password("c1", "hunter2-segredo");
    s.save();
    EXPECT_EQ(testing_support::read_file(home.data() / "config.json").find("hunter2"), std::string::npos);
}

// Passwords set and cameras removed while the vault is still being read are
// applied over what the read finds, and written once.
TEST_F(StoreVaultFailures, ChangesWhileThePendingVaultIsReadAreKept) {
    testing_support::write_config(home.data(), {"c1", "c2", "c3"});
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"one","c2":"two"})";
    // Reads the configuration only; the vault stays pending until take_vault is given the result
    // of a read.
    store::Store s = store::Store::load_file(keys);
    EXPECT_TRUE(s.vault_pending());
    // One change of each kind: c3 is added, c2 replaces a stored password, and c1 removes one. The
    // read below returns one and two for c1 and c2; applying the changes over that must leave c2
    // as "new two" and c3 as "three".
    s.set_password("c3", "three");
    s.set_password("c2", "new two");
    s.remove_camera("c1");
    EXPECT_TRUE(keys->calls.empty()) << "nothing touches the keychain while the read is pending";

    // The ids are those of the cameras left after the removal. They would matter only if older
    // items had to be moved, which the existing vault item rules out.
    s.take_vault(store::read_vault(*keys, {"c2", "c3"}));
    EXPECT_FALSE(s.vault_pending());
    EXPECT_TRUE(s.vault_available());
    std::map<std::string, std::string> want{{"c2", "new two"}, {"c3", "three"}};
    EXPECT_EQ(s.vault, want);
    // Three changes lead to one write, made when the vault settles.
    EXPECT_EQ(keys->count("write"), 1u);
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"c2":"new two","c3":"three"})");

    // Without changes meanwhile, settling writes nothing.
    store::Store quiet = store::Store::load_file(keys);
    quiet.take_vault(store::read_vault(*keys, {}));
    EXPECT_EQ(quiet.vault, want);
    EXPECT_EQ(keys->count("write"), 1u);
}

// With the read failed there is nothing to apply the change to. The map holds only what was typed,
// and writing it would wipe out c1's stored password, so no write may follow.
TEST_F(StoreVaultFailures, ChangesWhileThePendingVaultFailsStayInMemory) {
    keys->items[{"app.tarvo", "cameras"}] = R"({"c1":"one"})";
    keys->read_failure = kc::Status{kc::kInteractionNotAllowed, "Cannot unlock the keyring"};
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load_file(keys);
    s.set_password("c2", "typed");
    s.take_vault(store::read_vault(*keys, {}));
    EXPECT_FALSE(s.vault_available());
    EXPECT_EQ(s.vault, (std::map<std::string, std::string>{{"c2", "typed"}}));
    EXPECT_EQ(keys->count("write"), 0u);
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: Cannot unlock the keyring\n");
}

namespace {

// Runs the timed read to its end on an event loop of its own, so a test can call it like a plain
// function. run() returns when the coroutine has completed, at the answer or at the deadline, and
// by then out is filled.
store::VaultRead read_within(std::shared_ptr<kc::Keychain> keys, std::vector<std::string> ids,
                                  std::chrono::milliseconds deadline) {
    boost::asio::io_context io;
    std::optional<store::VaultRead> out;
    boost::asio::co_spawn(io, store::read_vault_within(std::move(keys), std::move(ids), deadline),
                          [&](std::exception_ptr, store::VaultRead r) { out = std::move(r); });
    io.run();
    return std::move(*out);
}

}  // namespace

TEST_F(StoreVaultFailures, SecretStoreNotAnsweringInTimeIsUnavailableAndWritesNothingLater) {
    // This keychain holds its answer back until the gate is opened, which happens only after the
    // deadline has passed.
    auto gated = std::make_shared<testing_support::GatedKeychain>();
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load_file(gated);
    // Set while the vault is pending, so the change has to survive a read that ends in failure.
    s.set_password("c1", "typed while waiting");
    s.take_vault(read_within(gated, {"c1"}, std::chrono::milliseconds(200)));
    EXPECT_FALSE(s.vault_available());
    EXPECT_EQ(s.password("c1"), "typed while waiting");
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu em 200 ms: deadline "
                          "has elapsed; as senhas ficam só na memória nesta execução\n");

    // The store answers late that there is no vault item: the abandoned read
    // must not move the older item into a new one.
    gated->items[{"app.tarvo.camera", "c1"}] = "older";
    // The older item must be in place before the gate opens, because the reading thread may look
    // at the items from this moment on.
    gated->gate.set_value();
    // Two owners remain once the thread has dropped its reference: this test and the store.
    // Without this wait the counts below could be taken before the abandoned read had any chance
    // to write.
    ASSERT_TRUE(tarvo::testing::eventually([&] { return gated.use_count() == 2; }, std::chrono::seconds(60)))
        << "the reading thread ends";
    EXPECT_EQ(gated->count("write"), 0u);
    EXPECT_EQ(gated->count("remove"), 0u);
    s.set_password("c1", "again");
    EXPECT_EQ(gated->count("write"), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
}

// The same timed path with a keychain that answers at once: the older item is moved into a new
// vault item just as in a plain load.
TEST_F(StoreVaultFailures, SecretStoreAnsweringInTimeGivesItsVault) {
    keys->items[{"app.tarvo.camera", "c1"}] = "older";
    store::Store s = store::Store::load_file(keys);
    s.take_vault(read_within(keys, {"c1"}, std::chrono::seconds(60)));
    EXPECT_TRUE(s.vault_available());
    EXPECT_EQ(s.password("c1"), "older");
    EXPECT_EQ((keys->items[{"app.tarvo", "cameras"}]), R"({"c1":"older"})");
}

// At the program's end nothing reports a write's end any more: finishing
// waits for the write running, then makes the one still queued, so the item
// holds the last passwords.
TEST_F(StoreVaultFailures, FinishingWaitsForTheRunningWriteThenMakesTheQueuedOne) {
    // Its writes stay open until the gate is set, and it counts those begun and those ended.
    auto held = std::make_shared<testing_support::WritesHeldKeychain>();
    store::Store s = store::Store::load(held);
    auto running = one_write_running_and_one_queued(s);
    ASSERT_TRUE(running);
    // finish_vault_writes blocks this thread, so another one has to open the gate. It waits until
    // the first write has begun, so that finishing really meets a write in progress.
    std::thread answers([&] {
        tarvo::testing::eventually([&] { return held->writes_begun == 1; }, std::chrono::seconds(60));
        held->gate.set_value();
    });
    s.finish_vault_writes(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    answers.join();
    EXPECT_EQ(held->writes_begun, 2);
    EXPECT_EQ(held->writes_ended, 2) << "both writes landed before finishing returned";
    EXPECT_EQ((held->items[{"app.tarvo", "cameras"}]), R"({"c1":"um","c2":"dois"})");
    // The queue must be empty as well: a write still handed out here would store the same
    // passwords again.
    EXPECT_FALSE(s.next_vault_write(std::chrono::seconds(60))) << "nothing is left to write";
}

// A store that does not answer by the end point is given up with one error;
// nothing more is asked of it.
TEST_F(StoreVaultFailures, FinishingEndsAtItsEndPointWhenTheStoreHangs) {
    auto held = std::make_shared<testing_support::WritesHeldKeychain>();
    store::Store s = store::Store::load(held);
    auto running = one_write_running_and_one_queued(s);
    ASSERT_TRUE(running);
    // The write has to be under way before the clock starts; otherwise finishing might meet one
    // that has not begun, and the count of one below would prove less.
    ASSERT_TRUE(tarvo::testing::eventually([&] { return held->writes_begun == 1; }, std::chrono::seconds(60)));
    testing_support::LogCapture log(tarvo::log::store());
    const auto began = std::chrono::steady_clock::now();
    s.finish_vault_writes(began + std::chrono::milliseconds(200));
    // Returning early would mean giving up on a store that still had time to answer.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200)) << "it waited";
    EXPECT_FALSE(s.vault_available());
    EXPECT_EQ(log.text(), "error tarvo::store: keychain: o serviço de segredos não respondeu antes do fim do "
                          "programa; as senhas alteradas nesta execução podem não ter sido guardadas\n");
    // The store has already been given up, so this call must not start c2's queued write or log a
    // second error, even with 60 seconds allowed.
    s.finish_vault_writes(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    EXPECT_EQ(held->writes_begun, 1) << "no write is queued behind one that hangs";
    EXPECT_EQ(log.lines().size(), 1u);
    // Lets the held write go, so that its thread can end before the test does. A count of two
    // again means that only the test and the store still own the keychain.
    held->gate.set_value();
    ASSERT_TRUE(tarvo::testing::eventually([&] { return held.use_count() == 2; }, std::chrono::seconds(60)))
        << "the writing thread ends";
}
