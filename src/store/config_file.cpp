// The configuration file: reading at start, writing through a temporary file.

#include "platform/log.h"
#include "store/data_dir.h"
#include "store/keep_copy.h"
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

// Where the file read at load is kept at the first save (or, when that name
// is taken, the first free one of "<name>.1", "<name>.2", ...): one that
// could not be used, and one whose reading cut something (it holds what was
// cut).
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
        const fs::path copy = data_dir() / s.keep_aside_->copy;
        tarvo::log::store().warn("{} {}: será guardado como {} no próximo salvamento", path.string(),
                                 s.keep_aside_->why, free_name(copy).value_or(copy).string());
    }
    s.keychain_ = std::move(keychain);
    s.vault_state_ = VaultState::pending;
    return s;
}

void Store::save() {
    fs::path dir = data_dir();
    fs::path path = dir / "config.json";
    std::string text = json::store_text(*this);
    // Reading would keep such a file aside and start empty: the file on the
    // disk, and any copy still to be made of it, stay as they are.
    if (text.size() > kMaxConfigBytes) {
        tarvo::log::store().error("falha ao salvar {}: {} bytes, acima do limite de {} MiB", path.string(),
                                  text.size(), kMaxConfigBytes >> 20);
        return;
    }
    // The file read at load is kept under a second name once the new one is
    // whole beside it, and before the new one replaces it: should either
    // fail, config.json stays as it was and the copy is tried again at the
    // next save.
    std::optional<std::string> not_kept;
    auto keep_read_file = [&]() -> bool {
        if (!keep_aside_) return true;
        auto kept = keep_copy(path, dir / keep_aside_->copy);
        if (!kept) {
            not_kept = kept.error().text();
            return false;
        }
        if (*kept) tarvo::log::store().warn("{} {}: guardado como {}", path.string(), keep_aside_->why, (*kept)->string());
        keep_aside_.reset();
        return true;
    };
    // Through config.json.tmp, which a failure does not leave behind.
    if (write_replacing(path, text, Sync::yes, keep_read_file)) return;
    if (not_kept) tarvo::log::store().error("falha ao salvar {}: cópia não guardada: {}", path.string(), *not_kept);
    else tarvo::log::store().error("falha ao salvar {}", path.string());
}

}  // namespace store
