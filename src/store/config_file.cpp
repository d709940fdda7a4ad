// The configuration file: reading at start, writing through a temporary file.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/log.h"
#include "store/data_dir.h"
#include "store/read_file.h"
#include "store/records_json.h"
#include "store/store.h"

namespace store {
namespace {

namespace fs = std::filesystem;

bool regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Writes the whole text and flushes it to disk, so that the rename that
// follows never exposes a file whose content is not there yet.
bool write_synced(const fs::path& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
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
    fs::path tmp = dir / "config.json.tmp";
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
    if (!write_synced(tmp, text) || std::rename(tmp.c_str(), path.c_str()) != 0) {
        tarvo::log::store().error("falha ao salvar {}", path.string());
        return;
    }
}

}  // namespace store
