// read_vault bounded in time: the keychain calls block (a session bus being
// auto-launched, an unlock prompt), so they run on a thread of their own that
// may outlive the wait.
#include <pthread.h>

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/async/event.h"
#include "platform/async/timeout.h"
#include "store/vault_read.h"

namespace store {
namespace {

// Shared by the waiting coroutine and the reading thread.
struct Reading {
    std::atomic<bool> abandoned{false};
    tarvo::async::Event done;
    std::mutex mutex;
    std::optional<VaultRead> read;
};

// Sets `abandoned` when the wait ends without the read, also when the
// awaiting task is aborted.
struct AbandonUnlessTaken {
    Reading& reading;
    bool taken = false;
    ~AbandonUnlessTaken() {
        if (!taken) reading.abandoned.store(true);
    }
};

// "5 s", or "250 ms" for a deadline that is not whole seconds.
std::string duration_text(std::chrono::steady_clock::duration d) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace

VaultRead unavailable_vault(std::string why) {
    VaultRead out;
    out.available = false;
    out.log.push_back({spdlog::level::err, std::move(why) + "; as senhas ficam só na memória nesta execução"});
    return out;
}

tarvo::async::awaitable<VaultRead> read_vault_within(std::shared_ptr<tarvo::keychain::Keychain> keychain,
                                                     std::vector<std::string> camera_ids,
                                                     std::chrono::steady_clock::duration deadline) {
    auto reading = std::make_shared<Reading>();
    try {
        std::thread([reading, keychain = std::move(keychain), ids = std::move(camera_ids)] {
            pthread_setname_np(pthread_self(), "tarvo-vault");
            VaultRead r = read_vault(*keychain, ids, &reading->abandoned);
            {
                std::lock_guard lock(reading->mutex);
                reading->read = std::move(r);
            }
            reading->done.set();
        }).detach();
    } catch (const std::system_error& e) {
        co_return unavailable_vault(std::string("keychain: ") + e.what());
    }

    AbandonUnlessTaken guard{*reading};
    tarvo::Result<void> waited = co_await tarvo::async::with_timeout(
        deadline, reading->done.wait(), "keychain: o serviço de segredos não respondeu em " + duration_text(deadline));
    if (!waited) co_return unavailable_vault(waited.error().text());
    guard.taken = true;
    std::lock_guard lock(reading->mutex);
    co_return std::move(*reading->read);
}

}  // namespace store
