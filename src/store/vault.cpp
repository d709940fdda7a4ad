// The password vault: one keychain item holding a JSON object of camera id to
// password, and the move of the older per-camera items into it.
#include <unordered_set>

#include <boost/json/value.hpp>

#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/log.h"
#include "store/store.h"

namespace store {
namespace {

namespace bj = boost::json;
namespace kc = tarvo::keychain;

tarvo::Result<std::map<std::string, std::string>> parse_vault(std::string_view text) {
    auto v = tarvo::json::parse_strict(text);
    if (!v) return v.error();
    const bj::object* o = v->if_object();
    if (!o) return tarvo::Error("expected an object");
    std::map<std::string, std::string> out;
    for (const auto& m : *o) {
        const bj::string* s = m.value().if_string();
        if (!s) return tarvo::Error("expected a string").context("\"" + std::string(m.key()) + "\"");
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

// "keychain: {}" with the Secret Service's text, or the code's number.
std::string keychain_message(const kc::Status& st) {
    return "keychain: " + (st.message.empty() ? std::to_string(st.code) : st.message);
}

}  // namespace

VaultRead read_vault(kc::Keychain& keychain, const std::vector<std::string>& camera_ids,
                     const std::atomic<bool>* abandoned) {
    VaultRead out;
    auto error = [&](std::string text) { out.log.push_back({spdlog::level::err, std::move(text)}); };

    kc::ReadResult item = keychain.read(kVaultService, kVaultAccount);
    if (item.status.ok()) {
        auto parsed = parse_vault(item.data);
        if (parsed) {
            out.vault = std::move(*parsed);
        } else {
            // Rewriting the item would destroy every password it holds.
            out.available = false;
            error("keychain: o item " + std::string(kVaultService) + "/" + std::string(kVaultAccount) +
                  " não é um objeto JSON de textos (" + parsed.error().text() +
                  "); as senhas ficam só na memória nesta execução");
        }
        return out;
    }
    if (!item.status.not_found()) {
        // The stored vault exists but cannot be had now (no Secret Service,
        // locked keyring): passwords stay in memory only for this run, so the
        // item is never replaced by what little this run knows.
        out.available = false;
        error(keychain_message(item.status));
        return out;
    }

    if (camera_ids.empty()) return out;
    // Only the cameras that have an older item are read, where the keychain
    // can list them: a read each for thousands of cameras would outlast the
    // deadline of the whole vault read.
    const std::optional<std::vector<std::string>> listed = keychain.accounts(kOlderService);
    std::unordered_set<std::string> with_item;
    if (listed) with_item.insert(listed->begin(), listed->end());
    std::vector<std::string> moved;
    for (const std::string& id : camera_ids) {
        if (listed && !with_item.contains(id)) continue;
        kc::ReadResult older = keychain.read(kOlderService, id);
        if (!older.status.ok()) continue;
        if (!tarvo::json::is_valid_utf8(older.data)) {
            out.log.push_back({spdlog::level::warn, "keychain: a senha antiga da câmera " + id +
                                                        " não é texto UTF-8; o item " + std::string(kOlderService) +
                                                        "/" + id + " fica no chaveiro, fora do cofre"});
            continue;
        }
        out.vault[id] = std::move(older.data);
        moved.push_back(id);
    }
    if (abandoned && abandoned->load()) return out;
    kc::Status written = keychain.write(kVaultService, kVaultAccount, vault_text(out.vault));
    if (!written.ok()) {
        error(keychain_message(written));
        return out;
    }
    // The older items go only once the vault item holds their passwords.
    for (const std::string& id : moved) (void)keychain.remove(kOlderService, id);
    return out;
}

const std::shared_ptr<kc::Keychain>& Store::keychain() const {
    if (!keychain_) const_cast<Store*>(this)->keychain_ = kc::secret_service();
    return keychain_;
}

tarvo::async::awaitable<VaultRead> Store::vault_reader(std::chrono::steady_clock::duration deadline) const {
    std::vector<std::string> ids;
    for (const Camera& c : cameras) ids.push_back(c.id);
    return read_vault_within(keychain(), std::move(ids), deadline);
}

void Store::take_vault(VaultRead read) {
    if (!vault_pending()) return;
    for (const VaultRead::Message& m : read.log) tarvo::log::store().log(m.level, "{}", m.text);
    vault_state_ = read.available ? VaultState::available : VaultState::unavailable;
    vault = std::move(read.vault);
    bool changed = false;
    for (auto& [id, password] : vault_edits_) {
        if (password) {
            vault[id] = std::move(*password);
            changed = true;
        } else {
            changed = vault.erase(id) > 0 || changed;
        }
    }
    vault_edits_.clear();
    if (changed) store_vault();
}

bool Store::write_vault() const {
    kc::Status st = keychain()->write(kVaultService, kVaultAccount, vault_text(vault));
    if (!st.ok()) {
        tarvo::log::store().error("{}", keychain_message(st));
        return false;
    }
    return true;
}

void Store::store_vault() {
    if (!vault_available()) return;
    if (!wake_vault_writer_) {
        (void)write_vault();
        return;
    }
    vault_unwritten_ = true;
    wake_vault_writer_();
}

void Store::defer_vault_writes(std::function<void()> wake) { wake_vault_writer_ = std::move(wake); }

void Store::start_vault_write() {
    vault_unwritten_ = false;
    write_running_ =
        ItemWrite::start(keychain(), std::string(kVaultService), std::string(kVaultAccount), vault_text(vault));
}

std::optional<tarvo::async::awaitable<tarvo::Result<kc::Status>>> Store::next_vault_write(
    std::chrono::steady_clock::duration deadline) {
    if (!vault_unwritten_ || !vault_available()) return std::nullopt;
    start_vault_write();
    return write_within(write_running_, deadline);
}

void Store::vault_write_ended(tarvo::Result<kc::Status> end) {
    write_running_.reset();
    if (!end) {
        // The secret store hangs: its calls would pile up unanswered.
        if (!vault_available()) return;
        vault_state_ = VaultState::unavailable;
        vault_unwritten_ = false;
        tarvo::log::store().error("{}", unavailable_vault(end.error().text()).log.front().text);
        return;
    }
    if (!end->ok()) tarvo::log::store().error("{}", keychain_message(*end));
}

void Store::finish_vault_writes(std::chrono::steady_clock::time_point until) {
    // Whether the write landed in time; one that did not leaves the vault
    // unavailable, as a write that outlives its deadline does.
    auto landed = [&] {
        std::optional<tarvo::Result<kc::Status>> end = write_running_->wait_blocking(until);
        if (!end) {
            write_running_.reset();
            vault_state_ = VaultState::unavailable;
            vault_unwritten_ = false;
            tarvo::log::store().error("keychain: o serviço de segredos não respondeu antes do fim do programa; "
                                      "as senhas alteradas nesta execução podem não ter sido guardadas");
            return false;
        }
        vault_write_ended(std::move(*end));
        return true;
    };
    if (write_running_ && !landed()) return;
    if (!vault_unwritten_ || !vault_available()) return;
    start_vault_write();
    (void)landed();
}

std::string Store::password(std::string_view id) const {
    auto it = vault.find(std::string(id));
    return it == vault.end() ? std::string() : it->second;
}

bool Store::lacks_password(const Camera& camera) const {
    return !camera.user.empty() && !vault_available() && !vault.contains(camera.id);
}

void Store::set_password(std::string id, std::string password) {
    set_passwords({{std::move(id), std::move(password)}});
}

void Store::set_passwords(std::vector<std::pair<std::string, std::string>> passwords) {
    if (passwords.empty()) return;
    for (auto& [id, password] : passwords) {
        if (vault_pending()) vault_edits_[id] = password;
        vault[std::move(id)] = std::move(password);
    }
    store_vault();
}

void Store::forget_password(const std::string& id) {
    if (vault_pending()) vault_edits_[id] = std::nullopt;
    if (vault.erase(id) > 0) store_vault();
}

}  // namespace store
