// The root view's device work: the event receiver, the event watchers and
// the thumbnail refresh.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/tarvo.h"
#include "app/thumbnails.h"
#include "app/watch_plan.h"
#include "events/watcher.h"
#include "platform/bridge/bridge.h"
#include "platform/log.h"
#include "stream/runtime.h"

namespace app {

void Tarvo::receive_event(events::Event e) {
    events.insert(events.begin(), std::move(e));
    if (events.size() > max_events) events.resize(max_events);
    if (page.kind != Page::Kind::Events) ++unread;
    show_events_soon();
}

void Tarvo::show_events_soon() {
    if (events_redraw_.pending()) return;
    using namespace std::chrono;
    const auto since = steady_clock::now() - events_redrawn_at_;
    const auto wait = since >= kEventRedrawGap ? milliseconds(0) : ceil<milliseconds>(kEventRedrawGap - since);
    events_redraw_ = tarvo::bridge::after(this, wait, [this] {
        events_redrawn_at_ = steady_clock::now();
        show_new_events();
    });
}

void Tarvo::show_new_events() {
    show_new_rows();
    if (shown_.unread != unread) {
        shown_.unread = unread;
        emit unreadChanged();
    }
}

void Tarvo::show_new_rows() {
    if (page.kind != Page::Kind::Events) return;
    // The events before the one the list shows first are new to it (all of
    // the shown ones when it shows none of them).
    const std::size_t shown = std::min(events.size(), max_event_rows);
    std::size_t fresh = shown;
    if (event_list_->count() > 0) {
        const std::string& first = event_list_->rows().front().id;
        for (std::size_t i = 0; i < shown; ++i) {
            if (events[i].id == first) {
                fresh = i;
                break;
            }
        }
    }
    const std::vector<events::Event> arrived(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(fresh));
    event_list_->add_newest(event_rows(arrived, store.cameras));
}

void Tarvo::restart_watchers() {
    watchers.clear();
    // Until the vault is settled the passwords are not known; settling
    // starts the watchers.
    if (store.vault_pending()) return;
    for (WatchedDevice& d : watch_plan(store))
        watchers.emplace_back(events::spawn(std::move(d.device), std::move(d.channels), events_tx));
}

void Tarvo::refresh_thumbs() {
    // Settling the vault refreshes them if the dashboards page shows then.
    if (store.vault_pending()) return;
    // The older refresh's answers would be thrown away: what it has not
    // asked yet, it does not ask, and what it has not stored, it does not store.
    thumbs_stop.request_stop();
    thumbs_stop = std::stop_source();
    auto [tx, rx] = tarvo::async::unbounded_channel<NewThumb>();
    auto ex = stream::RUNTIME->executor();
    // Each picture reaches the map as it arrives; the channel closes when
    // every request has ended.
    thumbs_task = tarvo::bridge::pump(
        this, ex, std::move(rx),
        [this](NewThumb t) {
            const std::string camera_id = t.camera_id;
            apply_thumb(thumbs, std::move(t));
            // Only the miniatures' pictures depend on the thumbnails: a
            // redraw of the whole view for each would cost a refresh of
            // many cameras the square of their number.
            thumb_pictures_->show_one(camera_id, thumbs.at(camera_id));
        },
        [this] { redraw(); });
    thumbs_job = tarvo::bridge::spawn(
        this, ex, fetch_thumbs(thumb_requests(store), thumbs_folder(), std::move(tx), thumbs_stop.get_token()),
        [](tarvo::async::Joined<void> end) {
            // The thumbnails it did not bring stay as they were; the program goes on.
            if (!end.is_completed())
                tarvo::log::logger("tarvo::app")->error("miniaturas: {}", tarvo::bridge::task_failure(end));
        });
}

}  // namespace app
