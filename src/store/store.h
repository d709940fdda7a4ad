// The whole configuration of a run: cameras, dashboards, recents, sidebar
// setting, and the password vault mirrored into the keychain.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // nothing waits on the secret store (see store/vault_read.h). While it
    // is pending, passwords set or removed are kept in memory and applied
    // over the vault read.
    static Store load_file(std::shared_ptr<tarvo::keychain::Keychain> keychain = nullptr);
    // Reads the pending vault with read_vault_within, for the cameras loaded.
    tarvo::async::awaitable<VaultRead> vault_reader(std::chrono::steady_clock::duration deadline) const;
    // Settles the pending vault with what the read found: logs its messages
    // and keeps the passwords set or removed meanwhile, writing the vault
    // item once when there were any. Does nothing once settled.
    void take_vault(VaultRead read);

    // Writes "config.json" through "config.json.tmp"; failures are logged.
    // The first save of a run that started from a file it could not read
    // first keeps that file aside as "config.json.bad", with a warning
    // naming both.
    void save();

    // Moves `id` to the front of recents, keeping at most 8 entries.
    void touch_recent(std::string_view id);
    // Deletes the camera, its tiles, its recents entry and its password.
    void remove_camera(std::string_view id);
    // The stream of a camera, or none when no camera has that id.
    std::optional<stream::StreamSpec> spec(std::string_view id, Quality q) const;

    // The vault's password for a camera, or the empty text.
    std::string password(std::string_view id) const;
    void set_password(std::string id, std::string password);
    // Writes the whole vault into the keychain item; failures are logged.
    // Does nothing while the vault is pending, nor when it could not be read
    // at load (the stored item is then kept rather than replaced by an
    // incomplete map).
    void store_vault() const;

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
    // Drops the vault's password of `id`, writing the vault when it had one.
    void forget_password(const std::string& id);
    const std::shared_ptr<tarvo::keychain::Keychain>& keychain() const;

    std::shared_ptr<tarvo::keychain::Keychain> keychain_;
    VaultState vault_state_ = VaultState::available;
    // Passwords set (or removed: none) while the vault was pending.
    std::map<std::string, std::optional<std::string>> vault_edits_;
    // Why the file read at load could not be used; it is kept aside as
    // "config.json.bad" at the first save.
    std::optional<std::string> bad_config_;
};

}  // namespace store
