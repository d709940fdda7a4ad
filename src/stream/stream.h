// Shared live streams. Every view of the same StreamSpec shares one session:
// stream::open returns the live Stream for that StreamSpec when there is one and
// otherwise starts a new session task on the network runtime. The session
// lives as long as some holder keeps its Stream; dropping the last holder
// aborts the task.
//
//   std::shared_ptr<stream::Stream> s = stream::open(stream_spec, camera.name);
//   s->slot()->latest();   // newest picture, read by the view
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/async/task.h"
#include "stream/types/frame_slot.h"
#include "stream/types/stream_spec.h"

namespace stream {

// One shared live session: its frame slot and the abort handle of the task
// running stream::run. Only ever held through std::shared_ptr.
class Stream {
public:
    Stream(std::shared_ptr<FrameSlot> slot, tarvo::async::AbortHandle task);
    // Aborts the session task, then lets go of the slot and the handle.
    ~Stream();

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const std::shared_ptr<FrameSlot>& slot() const { return slot_; }

private:
    std::shared_ptr<FrameSlot> slot_;
    tarvo::async::AbortHandle task_;
};

// The live session for the StreamSpec, or a new one started on stream::RUNTIME.
// Never fails: session errors show up as the slot's Failed status. `camera`
// names the camera in the session's log lines (stream::run); it plays no
// part in which session is shared, so a session that serves two cameras of
// the same address and credentials keeps the name it was started with.
std::shared_ptr<Stream> open(StreamSpec spec, std::string camera = {});

// Removes the StreamSpec from the hub, so the next open starts a new session. A
// session already held keeps running for its holders.
void forget(const StreamSpec& spec);

// Entries currently listed in the hub, dead ones included (they go at the
// next open). For diagnostics and tests.
std::size_t hub_entries();

}  // namespace stream
