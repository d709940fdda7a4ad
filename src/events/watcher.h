// Event watchers: one task per device that holds the device's event stream
// open, turns its motion and detection notices into Events (each with a
// snapshot and a line in the event log, while the disk has room for them:
// events/disk_room.h) and sends them to the root view.
//
//   auto [tx, rx] = tarvo::async::unbounded_channel<events::Event>();
//   tarvo::async::AbortHandle h = events::spawn(device, {{1, camera_id}}, tx);
//   ...
//   h.abort();   // the only way a watcher ends
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dahua/body_budget.h"
#include "dahua/device.h"
#include "dahua/requests.h"
#include "events/event.h"
#include "events/event_filter.h"
#include "platform/async/channel.h"
#include "platform/async/task.h"

namespace events {

// The watcher's waits. The program uses the defaults; tests change them.
struct WatchTiming {
    std::chrono::steady_clock::duration read_window = std::chrono::seconds(30);  // without data: reconnect
    std::chrono::steady_clock::duration pause = std::chrono::seconds(10);        // after every end of a connection
    std::chrono::steady_clock::duration repeat_window = std::chrono::seconds(15);  // same camera and code skipped
    std::chrono::steady_clock::duration snapshot = dahua::kSnapshotTimeout;  // each event's snapshot request
};

// Snapshot requests one watcher keeps in flight at most. An event accepted
// while that many are in flight, or while `budget` (shared by every
// watcher and the thumbnails: dahua::picture_budget()) has no room, is
// logged and sent at once, without a snapshot (thumb false). So is an
// event whose snapshot, once its length is known, does not fit in the
// budget: snapshots never wait for room.
inline constexpr int kMaxSnapshots = 4;

// Starts the device's watcher on stream::RUNTIME and returns its abort
// handle. Per-event tasks already started outlive an abort; each gives its
// bytes back to the budget as it ends.
tarvo::async::AbortHandle spawn(dahua::Device device, Channels channels, tarvo::async::Sender<Event> sender,
                                WatchTiming timing = {}, dahua::BodyBudget budget = dahua::picture_budget());

}  // namespace events
