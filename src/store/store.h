// The whole configuration of a run: cameras, dashboards, recents, sidebar
// setting, and the password vault mirrored into the keychain.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keychain/keychain.h"
#include "store/records.h"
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
    // from the keychain. Never fails. The overload takes the keychain to use
    // for this Store's whole life; the plain one uses the Secret Service.
    static Store load();
    static Store load(std::shared_ptr<tarvo::keychain::Keychain> keychain);

    // Writes "config.json" through "config.json.tmp"; failures are logged.
    // The first save of a run that started from a file it could not read
    // first keeps that file aside as "config.json.bad".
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
    // Does nothing when the vault could not be read at load (the stored item
    // is then kept rather than replaced by an incomplete map).
    void store_vault() const;

    // False when the keychain failed to give the vault at load for another
    // reason than its absence: passwords then stay in memory for the run.
    bool vault_available() const { return vault_available_; }

    // Compares the configuration and the vault, not the run's bookkeeping.
    bool operator==(const Store& o) const {
        return cameras == o.cameras && dashboards == o.dashboards && recents == o.recents &&
               sidebar_hidden == o.sidebar_hidden && vault == o.vault;
    }

private:
    void load_vault();
    bool write_vault() const;
    tarvo::keychain::Keychain& keychain() const;

    std::shared_ptr<tarvo::keychain::Keychain> keychain_;
    bool vault_available_ = true;
    bool keep_bad_config_ = false;  // the file read at load did not parse
};

}  // namespace store
