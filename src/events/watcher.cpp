#include "events/watcher.h"

#include <atomic>
#include <memory>

#include "dahua/event_stream.h"
#include "dahua/requests.h"
#include "events/device_picture.h"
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

// The watcher's snapshots in flight; shared with its per-event tasks,
// which may outlive it.
using InFlight = std::shared_ptr<std::atomic<int>>;

// One place among a watcher's snapshots in flight, given back when the
// snapshot is done, however its task ends.
class SnapshotSlot {
public:
    explicit SnapshotSlot(InFlight in_flight) : in_flight_(std::move(in_flight)) { in_flight_->fetch_add(1); }
    ~SnapshotSlot() { in_flight_->fetch_sub(1); }
    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;

private:
    InFlight in_flight_;
};

void deliver(const Event& event, Sender<Event>& sender) {
    append(event);
    sender.send(event);
}

// Snapshot, log line and hand-over of one accepted event.
awaitable<void> record(Event event, dahua::Device device, std::uint32_t channel, Sender<Event> sender,
                       std::shared_ptr<SnapshotSlot> slot, std::chrono::steady_clock::duration timeout,
                       dahua::BodyBudget budget) {
    auto picture =
        co_await dahua::snapshot(std::move(device), channel, std::move(budget), dahua::NoRoom::fail, timeout);
    // Only a picture within bounds is stored, only while the disk has room;
    // the event goes on without.
    if (picture) {
        if (auto path = event.thumb_path()) event.thumb = store_picture(*path, picture->bytes, event.camera_id);
    }
    slot.reset();
    deliver(event, sender);
}

awaitable<void> watch(dahua::Device device, Channels channels, Sender<Event> sender, WatchTiming timing,
                      dahua::BodyBudget budget) {
    // Lives as long as the watcher: a repeat is skipped across reconnections.
    EventFilter filter(std::move(channels), timing.repeat_window);
    auto in_flight = std::make_shared<std::atomic<int>>(0);
    auto on_event = [&](const dahua::EventLine& line) {
        auto hit = filter.accept(line, RecentEvents::Clock::now());
        if (!hit) return;
        Event event{store::new_id(), unix_seconds(), hit->camera_id, line.code, false};
        // A device that sends events faster than it answers snapshots gets
        // no more requests: its events go on at once, without a picture; so
        // do all devices' events while their pictures fill the budget.
        // Only this watcher takes places, so the count cannot pass the cap.
        if (in_flight->load() >= kMaxSnapshots || !budget.has_room()) return deliver(event, sender);
        auto slot = std::make_shared<SnapshotSlot>(in_flight);
        // Detached: the watcher never waits for an event's snapshot.
        stream::RUNTIME->spawn(
            record(std::move(event), device, hit->channel, sender, std::move(slot), timing.snapshot, budget));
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

tarvo::async::AbortHandle spawn(dahua::Device device, Channels channels, Sender<Event> sender, WatchTiming timing,
                                dahua::BodyBudget budget) {
    return stream::RUNTIME
        ->spawn(watch(std::move(device), std::move(channels), std::move(sender), timing, std::move(budget)))
        .abort_handle();
}

}  // namespace events
