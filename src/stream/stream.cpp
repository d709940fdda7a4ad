#include "stream/stream.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "stream/runtime.h"
#include "stream/session.h"

namespace stream {

namespace {

// The map from StreamSpec to live session, behind one lock that is held only
// inside open and forget. Built on first use, kept until the process ends.
struct Hub {
    std::mutex lock;
    std::unordered_map<StreamSpec, std::weak_ptr<Stream>> streams;
};

Hub& hub() {
    static Hub* instance = new Hub();  // leaked: sessions may outlive static destruction
    return *instance;
}

}  // namespace

Stream::Stream(std::shared_ptr<FrameSlot> slot, tarvo::async::AbortHandle task)
    : slot_(std::move(slot)), task_(std::move(task)) {}

Stream::~Stream() {
    task_.abort();
    slot_.reset();
}

std::shared_ptr<Stream> open(StreamSpec spec, std::string camera) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);

    std::erase_if(h.streams, [](const auto& entry) { return entry.second.expired(); });

    if (auto it = h.streams.find(spec); it != h.streams.end()) {
        if (auto live = it->second.lock()) return live;
    }

    auto slot = FrameSlot::make();
    // The join handle is dropped here: the abort handle is the only control
    // over the session task. Spawning under the lock keeps two concurrent
    // opens of the same StreamSpec from starting two sessions.
    auto task = RUNTIME->spawn(run(spec, slot, {}, {}, std::move(camera))).abort_handle();
    auto live = std::make_shared<Stream>(std::move(slot), std::move(task));
    h.streams.insert_or_assign(std::move(spec), live);
    return live;
}

void forget(const StreamSpec& spec) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    h.streams.erase(spec);
}

std::size_t hub_entries() {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    return h.streams.size();
}

}  // namespace stream
