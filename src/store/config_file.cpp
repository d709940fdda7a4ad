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

// Where the file read at load goes at the first save: one that could not be
// used, and one whose reading cut something (it holds what was cut).
constexpr const char* kBadCopy = "config.json.bad";
constexpr const char* kCutCopy = "config.json.original";

// The tiles and texts reading left out, the first few by name.
std::string what_was_cut(const json::Cuts& cuts) {
    constexpr std::size_t kNamed = 8;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < cuts.dashboards.size() && i < kNamed; ++i) {
        const json::CutDashboard& d = cuts.dashboards[i];
        parts.push_back("dashboard \"" + d.name + "\" passa do limite de " + std::to_string(kMaxTiles) +
                        " câmeras, " + std::to_string(d.dropped) + " descartadas");
    }
    if (cuts.dashboards.size() > kNamed)
        parts.push_back("mais " + std::to_string(cuts.dashboards.size() - kNamed) + " dashboards");
    if (!cuts.texts.empty()) {
        std::string texts = "textos de mais de " + std::to_string(kMaxTextChars) + " caracteres cortados:";
        for (std::size_t i = 0; i < cuts.texts.size() && i < kNamed; ++i) texts += (i ? ", " : " ") + cuts.texts[i];
        if (cuts.texts.size() > kNamed) texts += " e mais " + std::to_string(cuts.texts.size() - kNamed);
        parts.push_back(std::move(texts));
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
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
    bool too_large = false;
    if (std::optional<std::string> text = read_file(path, kMaxConfigBytes, too_large)) {
        json::Cuts cuts;
        auto parsed = json::parse_store(*text, &cuts);
        if (parsed) s = std::move(*parsed);
        else s.keep_aside_ = KeptAside{kBadCopy, "ilegível (" + parsed.error().text() + ")"};
        if (!cuts.empty()) s.keep_aside_ = KeptAside{kCutCopy, "cortado na leitura (" + what_was_cut(cuts) + ")"};
    } else if (too_large) {
        s.keep_aside_ = KeptAside{kBadCopy, "ilegível (maior que " + std::to_string(kMaxConfigBytes >> 20) + " MiB)"};
    } else if (regular_file(path)) {
        // A file that exists but cannot be read is kept aside like one that
        // does not parse: the next save must not destroy it.
        s.keep_aside_ = KeptAside{kBadCopy, "ilegível (leitura falhou)"};
    }
    if (s.keep_aside_) {
        // Said at once: a user who finds no cameras, or fewer tiles, learns
        // why before any save.
        tarvo::log::store().warn("{} {}: será guardado como {} no próximo salvamento", path.string(),
                                 s.keep_aside_->why, (data_dir() / s.keep_aside_->copy).string());
    }
    s.keychain_ = std::move(keychain);
    s.vault_state_ = VaultState::pending;
    return s;
}

void Store::save() {
    fs::path dir = data_dir();
    fs::path path = dir / "config.json";
    std::string text = json::store_text(*this);
    if (keep_aside_) {
        fs::path copy = dir / keep_aside_->copy;
        if (std::rename(path.c_str(), copy.c_str()) != 0) {
            if (errno != ENOENT) {
                tarvo::log::store().error("falha ao salvar {}", path.string());
                return;
            }
        } else {
            tarvo::log::store().warn("{} {}: guardado como {}", path.string(), keep_aside_->why, copy.string());
        }
        keep_aside_.reset();
    }
    // Through config.json.tmp, which a failure does not leave behind.
    if (!write_replacing(path, text, Sync::yes)) tarvo::log::store().error("falha ao salvar {}", path.string());
}

}  // namespace store
