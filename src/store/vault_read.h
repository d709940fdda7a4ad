// Reading the password vault from the keychain when the configuration is
// loaded: the vault item, or, when it does not exist, the older per-camera
// items moved into a new one.
//
//   store::Store s = store::Store::load_file();      // the vault still pending
//   auto join = stream::RUNTIME->spawn(s.vault_reader(store::kVaultDeadline));
//   ... back on the UI thread:
//   s.take_vault(std::move(read));                   // logs, merges, settles
//
// Store::load() does both halves at once and waits on the keychain.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "platform/async/event.h"
#include "platform/async/task.h"
#include "platform/keychain/keychain.h"
#include "platform/result.h"

namespace store {

// How long a start-up waits for the secret store before it runs without it,
// and how long a write of the vault may take.
inline constexpr std::chrono::seconds kVaultDeadline{5};

// What reading the vault found.
struct VaultRead {
    struct Message {
        spdlog::level::level_enum level;
        std::string text;
    };

    // False when the stored vault exists, or may exist, but could not be had
    // (keychain locked or not answering, item damaged): nothing may write
    // the vault item for the rest of the run.
    bool available = true;
    std::map<std::string, std::string> vault;  // camera id -> password
    // For the "tarvo::store" log; Store::take_vault logs them on the UI
    // thread, so a read that comes too late logs nothing.
    std::vector<Message> log;
};

// The vault unavailable for the run, with one error: "`why`; as senhas ficam
// só na memória nesta execução".
VaultRead unavailable_vault(std::string why);

// Reads the vault item; when the keychain answers that it does not exist,
// moves the older items of `camera_ids` into a new vault item (an older item
// that is not UTF-8 text stays where it is). Calls the keychain
// synchronously. Once `abandoned` is set, nothing more is written.
VaultRead read_vault(tarvo::keychain::Keychain& keychain, const std::vector<std::string>& camera_ids,
                     const std::atomic<bool>* abandoned = nullptr);

// read_vault on a thread of its own, awaited for at most `deadline`: a
// secret store that has not answered by then (no session bus, an unlock
// prompt left open) gives an unavailable vault with one error, and whatever
// the thread finds later is dropped unwritten. Run it on any executor.
tarvo::async::awaitable<VaultRead> read_vault_within(std::shared_ptr<tarvo::keychain::Keychain> keychain,
                                                     std::vector<std::string> camera_ids,
                                                     std::chrono::steady_clock::duration deadline);

// One write of a keychain item on a thread of its own ("tarvo-vault"), which
// may outlive every wait on it. A coroutine waits for it with write_within;
// where no event loop runs any more (the program's end), wait_blocking.
//
//   auto write = store::ItemWrite::start(keychain, "app.tarvo", "cameras", text);
//   auto status = co_await store::write_within(write, store::kVaultDeadline);
class ItemWrite {
public:
    // Starts the write at once. A thread that cannot be had ends the write
    // with that error.
    static std::shared_ptr<ItemWrite> start(std::shared_ptr<tarvo::keychain::Keychain> keychain, std::string service,
                                            std::string account, std::string data);

    // Blocks the calling thread until the keychain has answered, or until
    // `until` at the latest: the answer, or none when it did not come.
    std::optional<tarvo::Result<tarvo::keychain::Status>> wait_blocking(std::chrono::steady_clock::time_point until);

    // Use start.
    ItemWrite() = default;

private:
    friend tarvo::async::awaitable<tarvo::Result<tarvo::keychain::Status>> write_within(
        std::shared_ptr<ItemWrite> write, std::chrono::steady_clock::duration deadline);

    void end(tarvo::Result<tarvo::keychain::Status> end);
    tarvo::Result<tarvo::keychain::Status> taken();

    tarvo::async::Event done_;
    std::mutex mutex_;
    std::optional<tarvo::Result<tarvo::keychain::Status>> end_;
};

// The write's answer, awaited for at most `deadline` from now: the keychain's
// status, or an error when it has not answered by then (the write may still
// land later). Run it on any executor.
tarvo::async::awaitable<tarvo::Result<tarvo::keychain::Status>> write_within(
    std::shared_ptr<ItemWrite> write, std::chrono::steady_clock::duration deadline);

}  // namespace store
