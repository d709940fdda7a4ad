#include "events/watcher.h"

#include <fstream>

#include "dahua/event_stream.h"
#include "dahua/requests.h"
#include "platform/async/event.h"
#include "platform/async/timeout.h"
#include "platform/log.h"
#include "store/id.h"
#include "stream/runtime.h"

namespace events {

using boost::asio::awaitable;
using tarvo::async::Sender;

namespace {

std::uint64_t unix_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Snapshot, log line and hand-over of one accepted event.
awaitable<void> record(Event event, dahua::Device device, std::uint32_t channel, Sender<Event> sender) {
    auto picture = co_await dahua::snapshot(std::move(device), channel);
    // Only a picture counts: an error page under status 200 is no snapshot.
    if (picture && dahua::looks_like_jpeg(*picture)) {
        if (auto path = event.thumb_path()) event.thumb = write_file(*path, *picture);
    }
    append(event);
    sender.send(std::move(event));
}

awaitable<void> watch(dahua::Device device, Channels channels, Sender<Event> sender, WatchTiming timing) {
    // Lives as long as the watcher: a repeat is skipped across reconnections.
    EventFilter filter(std::move(channels), timing.repeat_window);
    auto on_event = [&](const dahua::EventLine& line) {
        auto hit = filter.accept(line, RecentEvents::Clock::now());
        if (!hit) return;
        Event event{store::new_id(), unix_seconds(), hit->camera_id, line.code, false};
        // Detached: the watcher never waits for an event's snapshot.
        stream::RUNTIME->spawn(record(std::move(event), device, hit->channel, sender));
    };
    for (;;) {
        auto end = co_await dahua::watch_events(device, on_event, timing.read_window);
        // An abort ends the watcher here, not as a failed connection.
        co_await tarvo::async::throw_if_aborted();
        if (!end) tarvo::log::events().warn("eventos {}: {}", device.host, end.error().text());
        co_await tarvo::async::sleep_for(timing.pause);
    }
}

}  // namespace

tarvo::async::AbortHandle spawn(dahua::Device device, Channels channels, Sender<Event> sender, WatchTiming timing) {
    return stream::RUNTIME->spawn(watch(std::move(device), std::move(channels), std::move(sender), timing))
        .abort_handle();
}

}  // namespace events
