// The password vault: one keychain item holding a JSON object of camera id to
// password, and the move of the older per-camera items into it.
#include <boost/json/value.hpp>

#include "platform/log.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "store/store.h"

namespace store {
namespace {

namespace bj = boost::json;
namespace kc = tarvo::keychain;

std::optional<std::map<std::string, std::string>> parse_vault(std::string_view text) {
    auto v = tarvo::json::parse_strict(text);
    if (!v) return std::nullopt;
    const bj::object* o = v->if_object();
    if (!o) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& m : *o) {
        const bj::string* s = m.value().if_string();
        if (!s) return std::nullopt;
        out[std::string(m.key())] = std::string(s->data(), s->size());
    }
    return out;
}

std::string vault_text(const std::map<std::string, std::string>& vault) {
    tarvo::json::Writer w(false);
    w.begin_object();
    for (const auto& [id, password] : vault) {
        w.key(id);
        w.string(password);
    }
    w.end_object();
    return w.take();
}

}  // namespace

kc::Keychain& Store::keychain() const {
    if (!keychain_) const_cast<Store*>(this)->keychain_ = kc::secret_service();
    return *keychain_;
}

void Store::load_vault() {
    kc::ReadResult item = keychain().read(kVaultService, kVaultAccount);
    if (item.status.ok()) {
        if (auto parsed = parse_vault(item.data)) vault = std::move(*parsed);
        return;
    }
    if (!item.status.not_found()) {
        // The stored vault exists but cannot be had now (no Secret Service,
        // locked keyring): keep passwords in memory only for this run, so the
        // item is never replaced by what little this run knows.
        vault_available_ = false;
        tarvo::log::store().error("keychain: {}", item.status.message);
        return;
    }
    if (cameras.empty()) return;
    std::vector<std::string> moved;
    for (const Camera& c : cameras) {
        kc::ReadResult older = keychain().read(kOlderService, c.id);
        if (!older.status.ok()) continue;
        vault[c.id] = tarvo::json::is_valid_utf8(older.data) ? older.data : std::string();
        moved.push_back(c.id);
    }
    // The older items go only once the vault item holds their passwords.
    if (!write_vault()) return;
    for (const std::string& id : moved) (void)keychain().remove(kOlderService, id);
}

bool Store::write_vault() const {
    kc::Status st = keychain().write(kVaultService, kVaultAccount, vault_text(vault));
    if (!st.ok()) {
        tarvo::log::store().error("keychain: {}", st.message.empty() ? std::to_string(st.code) : st.message);
        return false;
    }
    return true;
}

void Store::store_vault() const {
    if (!vault_available_) return;
    (void)write_vault();
}

std::string Store::password(std::string_view id) const {
    auto it = vault.find(std::string(id));
    return it == vault.end() ? std::string() : it->second;
}

void Store::set_password(std::string id, std::string password) {
    vault[std::move(id)] = std::move(password);
    store_vault();
}

}  // namespace store
