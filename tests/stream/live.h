// Helpers for tests of live sessions: polling waits on a frame slot.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "stream/types/frame_slot.h"
#include "support/eventually.h"
#include "support/rtsp_fixture.h"

namespace tarvo::testing {

// Server options for a stream of that codec and size, with or without
// authentication.
inline RtspServerOptions served(std::string codec = "h264", int width = 640, int height = 480,
                                std::string auth = "", std::string user = "", std::string password = "") {
    RtspServerOptions o;
    o.codec = std::move(codec);
    o.width = width;
    o.height = height;
    o.auth = std::move(auth);
    o.user = std::move(user);
    o.password = std::move(password);
    return o;
}

inline std::unique_ptr<RtspServer> start_server(RtspServerOptions options = {}) {
    return started(std::move(options));
}

// Waits until the slot holds a picture of w x h.
inline bool picture_of_size(const std::shared_ptr<stream::FrameSlot>& slot, int w, int h,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return eventually(
        [&] {
            auto f = slot->latest();
            return f && f->width() == w && f->height() == h;
        },
        limit);
}

inline bool status_is(const std::shared_ptr<stream::FrameSlot>& slot, stream::Status::Kind kind,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return eventually([&] { return slot->status().kind() == kind; }, limit);
}

}  // namespace tarvo::testing
