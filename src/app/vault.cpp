// The keychain vault, read and written without making the window wait: off
// the UI thread, bounded in time, each end brought back through the bridge.
#include <string_view>
#include <unordered_map>

#include "app/tarvo.h"
#include "app/wall_tiles.h"
#include "platform/bridge/bridge.h"
#include "stream/runtime.h"

namespace app {

void Tarvo::load_vault(std::chrono::steady_clock::duration deadline) {
    if (!store.vault_pending()) return;
    vault_task = tarvo::bridge::spawn(
        this, stream::RUNTIME->executor(), store.vault_reader(deadline),
        [this](tarvo::async::Joined<store::VaultRead> end) {
            if (end.is_completed()) settle_vault(std::move(end).value());
            else settle_vault(store::unavailable_vault("keychain: " + tarvo::bridge::task_failure(end)));
        });
}

void Tarvo::settle_vault(store::VaultRead read) {
    if (!store.vault_pending()) return;
    // The pictures that wait (waits_for_vault: the first camera with the id
    // has a user), found in one pass: thousands of cameras are usual.
    std::unordered_map<std::string_view, bool> waiting;
    for (const store::Camera& c : store.cameras) waiting.try_emplace(c.id, !c.user.empty());
    store.take_vault(std::move(read));
    restart_videos([&](std::string_view camera_id) {
        const auto it = waiting.find(camera_id);
        return it != waiting.end() && it->second;
    });
    // Held back until now (see the constructor): with the passwords known.
    restart_watchers();
    if (page.kind == Page::Kind::Dashboards) refresh_thumbs();
}

void Tarvo::write_vault() {
    if (vault_write_task.pending()) return;  // its end takes the next write
    auto next = store.next_vault_write(store::kVaultDeadline);
    if (!next) return;
    vault_write_task = tarvo::bridge::spawn(
        this, stream::RUNTIME->executor(), std::move(*next),
        [this](tarvo::async::Joined<tarvo::Result<tarvo::keychain::Status>> end) {
            if (end.is_completed()) store.vault_write_ended(std::move(end).value());
            else store.vault_write_ended(tarvo::Error("keychain: " + tarvo::bridge::task_failure(end)));
            write_vault();
        });
}

void Tarvo::finish_vault_writes() {
    if (!vault_writes_end_by_) vault_writes_end_by_ = std::chrono::steady_clock::now() + store::kVaultDeadline;
    // The store takes the running write's end itself: the bridge would
    // bring it only with an event loop running.
    vault_write_task.cancel();
    store.finish_vault_writes(*vault_writes_end_by_);
}

bool Tarvo::waits_for_vault(std::string_view camera_id) const {
    if (!store.vault_pending()) return false;
    const store::Camera* c = find_camera(store.cameras, camera_id);
    return c && !c->user.empty();
}

}  // namespace app
