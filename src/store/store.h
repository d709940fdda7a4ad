// The whole configuration of a run: cameras, dashboards, recents, sidebar
// setting, and the password vault mirrored into the keychain.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/task.h"
#include "platform/keychain/keychain.h"
#include "store/records.h"
#include "store/vault_read.h"
#include "stream/types/stream_spec.h"

namespace store {

// Keychain item of the vault and of the older per-camera items.
inline constexpr std::string_view kVaultService = "app.tarvo";
inline constexpr std::string_view kVaultAccount = "cameras";
inline constexpr std::string_view kOlderService = "app.tarvo.camera";

// "config.json" larger than this is not read (reading one costs memory in
// proportion), nor written: a save whose text would be larger is refused.
inline constexpr std::size_t kMaxConfigBytes = 64u << 20;

struct Store {
    std::vector<Camera> cameras;
    std::vector<Dashboard> dashboards;
    std::vector<std::string> recents;  // newest first, at most 8 after touch_recent
    bool sidebar_hidden = false;
    std::map<std::string, std::string> vault;  // camera id -> password; never in config.json

    // "config.json" of the data folder (or the empty Store), then the vault
    // from the keychain, waiting for it. Never fails. The overload takes the
    // keychain to use for this Store's whole life; the plain one uses the
    // Secret Service.
    static Store load();
    static Store load(std::shared_ptr<tarvo::keychain::Keychain> keychain);

    // Only the file half: the vault is left pending for take_vault, so that
    // nothing waits on the secret store (see store/vault_read.h). A file
    // that exists but cannot be used (a file over kMaxConfigBytes is not
    // even read), or that reading cut, is named in a warning, with why and
    // where the first save will keep it (see save). While it
    // is pending, passwords set or removed are kept in memory and applied
    // over the vault read.
    static Store load_file(std::shared_ptr<tarvo::keychain::Keychain> keychain = nullptr);
    // Reads the pending vault with read_vault_within, for the cameras loaded.
    tarvo::async::awaitable<VaultRead> vault_reader(std::chrono::steady_clock::duration deadline) const;
    // Settles the pending vault with what the read found: logs its messages
    // and keeps the passwords set or removed meanwhile, writing the vault
    // item once when there were any. Does nothing once settled.
    void take_vault(VaultRead read);

    // Writes "config.json" through "config.json.tmp"; failures are logged,
    // and so is a text over kMaxConfigBytes, which is not written. The first
    // save of a run that started from a file it could not read keeps that
    // file's content as "config.json.bad", and of a run whose reading cut
    // the file (tiles past kMaxTiles, texts past kMaxTextChars) as
    // "config.json.original", with a warning naming both; an existing file
    // of that name stays, the copy taking the first free one of
    // "<name>.1", "<name>.2", ... (see store/keep_copy.h). The copy is made
    // once the new file is whole, before it replaces the old one; a save
    // that fails leaves "config.json" as it was and the copy to the next.
    void save();

    // Moves `id` to the front of recents, keeping at most 8 entries.
    void touch_recent(std::string_view id);
    // Deletes the camera, its tiles, its recents entry and its password.
    void remove_camera(std::string_view id);
    // The stream of a camera, or none when no camera has that id.
    std::optional<stream::StreamSpec> spec(std::string_view id, Quality q) const;

    // The vault's password for a camera, or the empty text.
    std::string password(std::string_view id) const;
    // A camera with a user whose password this run does not know: the vault
    // is pending or could not be read, and no password was set for it
    // since. Nothing may ask the camera with the empty text instead.
    bool lacks_password(const Camera& camera) const;
    void set_password(std::string id, std::string password);
    // Puts every pair (camera id, password) into the vault, then writes the
    // vault once: a save of several cameras never leaves an item holding
    // only some of them. Nothing is written for no pair.
    void set_passwords(std::vector<std::pair<std::string, std::string>> passwords);
    // Writes the whole vault into the keychain item; failures are logged.
    // Does nothing while the vault is pending, nor when it could not be read
    // at load (the stored item is then kept rather than replaced by an
    // incomplete map). With deferred writes it only notes that the item
    // needs writing.
    void store_vault();

    // Vault writes leave the calling thread: from now on store_vault (and so
    // set_password and remove_camera) notes that the item needs writing and
    // calls `wake`, and the caller runs the write that next_vault_write
    // gives off its thread and reports its end to vault_write_ended. The
    // root view does so through the bridge, so the secret store never holds
    // the UI thread.
    void defer_vault_writes(std::function<void()> wake);
    // The write of the whole vault as it is now, started at once on a thread
    // of its own, its end awaited for at most `deadline`; none when nothing
    // needs writing (or may be written). Writes taken one at a time keep the
    // item in order.
    std::optional<tarvo::async::awaitable<tarvo::Result<tarvo::keychain::Status>>> next_vault_write(
        std::chrono::steady_clock::duration deadline);
    // A failed write is logged ("keychain: {}") and the next change tries
    // again. A write that did not answer in time is logged once and leaves
    // the vault unavailable for the run: passwords stay in memory, nothing
    // more is written.
    void vault_write_ended(tarvo::Result<tarvo::keychain::Status> end);
    // For the program's end, when nothing will report a write's end any
    // more: blocks the calling thread until the write taken last has
    // landed (its end is taken as vault_write_ended does), then makes the
    // write still needed and waits for it, all until `until` at the latest.
    // A write that has not landed by then is logged and given up.
    void finish_vault_writes(std::chrono::steady_clock::time_point until);

    // The keychain gave the vault at load, or really had none: later
    // changes are written to it.
    bool vault_available() const { return vault_state_ == VaultState::available; }
    // load_file ran and take_vault did not yet.
    bool vault_pending() const { return vault_state_ == VaultState::pending; }

    // Compares the configuration and the vault, not the run's bookkeeping.
    bool operator==(const Store& o) const {
        return cameras == o.cameras && dashboards == o.dashboards && recents == o.recents &&
               sidebar_hidden == o.sidebar_hidden && vault == o.vault;
    }

private:
    enum class VaultState { pending, available, unavailable };

    bool write_vault() const;
    // Starts the write of the whole vault as it is now (write_running_).
    void start_vault_write();
    // Drops the vault's password of `id`, writing the vault when it had one.
    void forget_password(const std::string& id);
    const std::shared_ptr<tarvo::keychain::Keychain>& keychain() const;

    std::shared_ptr<tarvo::keychain::Keychain> keychain_;
    VaultState vault_state_ = VaultState::available;
    // Passwords set (or removed: none) while the vault was pending.
    std::map<std::string, std::optional<std::string>> vault_edits_;
    // Set by defer_vault_writes.
    std::function<void()> wake_vault_writer_;
    // The vault changed since the last write taken.
    bool vault_unwritten_ = false;
    // The last write taken, until its end is reported.
    std::shared_ptr<ItemWrite> write_running_;
    // The file read at load, to be kept at the first save that succeeds
    // under the name `copy` in the data folder (or the first free one after
    // it), and why: it could not be used, or reading cut it.
    struct KeptAside {
        std::string copy;
        std::string why;
    };
    std::optional<KeptAside> keep_aside_;
};

}  // namespace store
