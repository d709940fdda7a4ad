// Generic passwords addressed by (service, account), in the manner of the
// macOS Keychain. The real store is the desktop's Secret Service (libsecret);
// the interface lets callers be tested against a stand-in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::keychain {

// Keychain status codes kept for their meaning.
inline constexpr int kSuccess = 0;
inline constexpr int kItemNotFound = -25300;        // errSecItemNotFound
inline constexpr int kNotAvailable = -25291;        // errSecNotAvailable: no Secret Service, other failures
inline constexpr int kInteractionNotAllowed = -25308;  // errSecInteractionNotAllowed: keyring stays locked

struct Status {
    int code = kSuccess;
    std::string message;  // the Secret Service's own text for a failure

    bool ok() const { return code == kSuccess; }
    bool not_found() const { return code == kItemNotFound; }
};

struct ReadResult {
    Status status;
    std::string data;  // the item's secret, raw bytes; empty unless status.ok()
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // kItemNotFound means the item really does not exist: while a keyring
    // that could hold it stays locked, the answer is a failure instead.
    virtual ReadResult read(std::string_view service, std::string_view account) = 0;
    // Adds the item, or replaces the data of the existing one; never adds a
    // second item beside one hidden in a locked keyring.
    virtual Status write(std::string_view service, std::string_view account, std::string_view data) = 0;
    virtual Status remove(std::string_view service, std::string_view account) = 0;
    // The accounts of the items of `service`, so that a caller looking for
    // many possible items reads only those that exist; none when they cannot
    // be listed (the caller then reads item by item, learning why).
    virtual std::optional<std::vector<std::string>> accounts(std::string_view service) {
        (void)service;
        return std::nullopt;
    }
};

// The Secret Service of the session bus. Calls are synchronous; a locked
// keyring may make the service ask the user to unlock it.
std::shared_ptr<Keychain> secret_service();

}  // namespace tarvo::keychain
