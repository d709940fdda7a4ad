// Keychain calls bounded in time: they block (a session bus being
// auto-launched, an unlock prompt, a secret store that hangs), so each runs
// on a thread of its own that may outlive the wait.
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/async/event.h"
#include "platform/async/timeout.h"
#include "store/vault_read.h"

namespace store {
namespace {

// Shared by the waiting coroutine and the calling thread.
template <class T>
struct Call {
    std::atomic<bool> abandoned{false};
    tarvo::async::Event done;
    std::mutex mutex;
    std::optional<T> result;
};

// Sets `abandoned` when the wait ends without the result, also when the
// awaiting task is aborted.
struct AbandonUnlessTaken {
    std::atomic<bool>& abandoned;
    bool taken = false;
    ~AbandonUnlessTaken() {
        if (!taken) abandoned.store(true);
    }
};

// "5 s", or "250 ms" for a deadline that is not whole seconds.
std::string duration_text(std::chrono::steady_clock::duration d) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// Runs `body` on a thread of its own named "tarvo-vault"; the error when no
// thread can be had.
std::optional<std::string> on_vault_thread(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            pthread_setname_np(pthread_self(), "tarvo-vault");
            body();
        }).detach();
    } catch (const std::system_error& e) {
        return std::string("keychain: ") + e.what();
    }
    return std::nullopt;
}

// Waits for `done` at most `deadline`; the error says the secret store did
// not answer in time.
tarvo::async::awaitable<tarvo::Result<void>> answered_within(tarvo::async::Event& done,
                                                             std::chrono::steady_clock::duration deadline) {
    return tarvo::async::with_timeout(deadline, done.wait(),
                                      "keychain: o serviço de segredos não respondeu em " + duration_text(deadline));
}

// `call(abandoned)` on a thread named "tarvo-vault", awaited for at most
// `deadline`; the error says the secret store did not answer in time (or
// that no thread could be had).
template <class T>
tarvo::async::awaitable<tarvo::Result<T>> within(std::function<T(const std::atomic<bool>& abandoned)> call,
                                                 std::chrono::steady_clock::duration deadline) {
    auto shared = std::make_shared<Call<T>>();
    if (auto no_thread = on_vault_thread([shared, call = std::move(call)] {
            T r = call(shared->abandoned);
            {
                std::lock_guard lock(shared->mutex);
                shared->result = std::move(r);
            }
            shared->done.set();
        }))
        co_return tarvo::Error(std::move(*no_thread));

    AbandonUnlessTaken guard{shared->abandoned};
    tarvo::Result<void> waited = co_await answered_within(shared->done, deadline);
    if (!waited) co_return waited.error();
    guard.taken = true;
    std::lock_guard lock(shared->mutex);
    co_return std::move(*shared->result);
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
    // A named function, not a temporary inside the co_await: the compiler
    // would destroy such a temporary twice.
    std::function<VaultRead(const std::atomic<bool>&)> call =
        [keychain = std::move(keychain), ids = std::move(camera_ids)](const std::atomic<bool>& abandoned) {
            return read_vault(*keychain, ids, &abandoned);
        };
    tarvo::Result<VaultRead> read = co_await within<VaultRead>(std::move(call), deadline);
    if (!read) co_return unavailable_vault(read.error().text());
    co_return std::move(*read);
}

std::shared_ptr<ItemWrite> ItemWrite::start(std::shared_ptr<tarvo::keychain::Keychain> keychain, std::string service,
                                             std::string account, std::string data) {
    auto write = std::make_shared<ItemWrite>();
    if (auto no_thread = on_vault_thread([write, keychain = std::move(keychain), service = std::move(service),
                                          account = std::move(account), data = std::move(data)] {
            write->end(keychain->write(service, account, data));
        }))
        write->end(tarvo::Error(std::move(*no_thread)));
    return write;
}

void ItemWrite::end(tarvo::Result<tarvo::keychain::Status> end) {
    {
        std::lock_guard lock(mutex_);
        end_ = std::move(end);
    }
    done_.set();
}

tarvo::Result<tarvo::keychain::Status> ItemWrite::taken() {
    std::lock_guard lock(mutex_);
    return *end_;
}

std::optional<tarvo::Result<tarvo::keychain::Status>> ItemWrite::wait_blocking(
    std::chrono::steady_clock::time_point until) {
    if (!done_.wait_blocking_for(std::max(until - std::chrono::steady_clock::now(),
                                          std::chrono::steady_clock::duration::zero())))
        return std::nullopt;
    return taken();
}

tarvo::async::awaitable<tarvo::Result<tarvo::keychain::Status>> write_within(
    std::shared_ptr<ItemWrite> write, std::chrono::steady_clock::duration deadline) {
    tarvo::Result<void> waited = co_await answered_within(write->done_, deadline);
    if (!waited) co_return waited.error();
    co_return write->taken();
}

}  // namespace store
