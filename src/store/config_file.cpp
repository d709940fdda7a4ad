// The configuration file: reading at start, writing through a temporary file.
#include <cerrno>
#include <cstdio>

#include "platform/log.h"
#include "store/data_dir.h"
#include "store/read_file.h"
#include "store/records_json.h"
#include "store/store.h"
#include "store/write_file.h"

namespace store {
namespace {

namespace fs = std::filesystem;

bool regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

Store Store::load() { return load(tarvo::keychain::secret_service()); }

Store Store::load(std::shared_ptr<tarvo::keychain::Keychain> keychain) {
    Store s = load_file(std::move(keychain));
    std::vector<std::string> ids;
    for (const Camera& c : s.cameras) ids.push_back(c.id);
    s.take_vault(read_vault(*s.keychain(), ids));
    return s;
}

Store Store::load_file(std::shared_ptr<tarvo::keychain::Keychain> keychain) {
    fs::path path = data_dir() / "config.json";
    Store s;
    if (std::optional<std::string> text = read_file(path)) {
        std::vector<json::CutDashboard> cut;
        auto parsed = json::parse_store(*text, &cut);
        if (parsed) s = std::move(*parsed);
        else s.bad_config_ = parsed.error().text();
        for (const json::CutDashboard& d : cut) {
            tarvo::log::store().warn("{}: dashboard \"{}\" passa do limite de {} câmeras; {} descartadas",
                                     path.string(), d.name, kMaxTiles, d.dropped);
        }
    } else if (regular_file(path)) {
        // A file that exists but cannot be read is kept aside like one that
        // does not parse: the next save must not destroy it.
        s.bad_config_ = "leitura falhou";
    }
    if (s.bad_config_) {
        // Said at once: a user who finds no cameras learns why before any save.
        tarvo::log::store().warn("{} ilegível ({}): será guardado como {} no próximo salvamento", path.string(),
                                 *s.bad_config_, (data_dir() / "config.json.bad").string());
    }
    s.keychain_ = std::move(keychain);
    s.vault_state_ = VaultState::pending;
    return s;
}

void Store::save() {
    fs::path dir = data_dir();
    fs::path path = dir / "config.json";
    std::string text = json::store_text(*this);
    if (bad_config_) {
        fs::path bad = dir / "config.json.bad";
        if (std::rename(path.c_str(), bad.c_str()) != 0) {
            if (errno != ENOENT) {
                tarvo::log::store().error("falha ao salvar {}", path.string());
                return;
            }
        } else {
            tarvo::log::store().warn("{} ilegível ({}): guardado como {}", path.string(), *bad_config_,
                                     bad.string());
        }
        bad_config_.reset();
    }
    // Through config.json.tmp, which a failure does not leave behind.
    if (!write_replacing(path, text, Sync::yes)) tarvo::log::store().error("falha ao salvar {}", path.string());
}

}  // namespace store
