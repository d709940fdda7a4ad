// A keychain in memory whose calls can be made to fail, recording each call.
#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/keychain/keychain.h"

namespace testing_support {

class FakeKeychain : public tarvo::keychain::Keychain {
public:
    using Key = std::pair<std::string, std::string>;

    std::map<Key, std::string> items;
    // When set, every read of a present or absent item answers this status.
    std::optional<tarvo::keychain::Status> read_failure;
    std::optional<tarvo::keychain::Status> write_failure;
    std::vector<std::string> calls;  // "read service/account", "write ...", "remove ..."

    tarvo::keychain::ReadResult read(std::string_view service, std::string_view account) override {
        calls.push_back("read " + name(service, account));
        if (read_failure) return {*read_failure, {}};
        auto it = items.find(Key(service, account));
        if (it == items.end()) return {{tarvo::keychain::kItemNotFound, "not found"}, {}};
        return {{}, it->second};
    }
    tarvo::keychain::Status write(std::string_view service, std::string_view account,
                                  std::string_view data) override {
        calls.push_back("write " + name(service, account));
        if (write_failure) return *write_failure;
        items[Key(service, account)] = std::string(data);
        return {};
    }
    tarvo::keychain::Status remove(std::string_view service, std::string_view account) override {
        calls.push_back("remove " + name(service, account));
        if (items.erase(Key(service, account)) == 0) return {tarvo::keychain::kItemNotFound, "not found"};
        return {};
    }

    size_t count(std::string_view prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

private:
    static std::string name(std::string_view s, std::string_view a) { return std::string(s) + "/" + std::string(a); }
};

// A keychain whose reads wait until the test opens the gate, as a secret
// store that does not answer (no session bus, an unlock prompt left open).
class GatedKeychain : public FakeKeychain {
public:
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();

    tarvo::keychain::ReadResult read(std::string_view service, std::string_view account) override {
        opened.wait();
        return FakeKeychain::read(service, account);
    }
};

// A keychain that answers reads at once and holds every write until the
// test opens the gate, as a secret store that hangs on writes.
class WritesHeldKeychain : public FakeKeychain {
public:
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> writes_begun{0};
    std::atomic<int> writes_ended{0};

    tarvo::keychain::Status write(std::string_view service, std::string_view account,
                                  std::string_view data) override {
        ++writes_begun;
        opened.wait();
        std::lock_guard lock(mutex_);
        auto st = FakeKeychain::write(service, account, data);
        ++writes_ended;
        return st;
    }

private:
    std::mutex mutex_;
};

}  // namespace testing_support
