// The session task of one live stream. stream::run keeps the stream alive:
// it plays it with stream::play, and when an attempt ends it waits and
// tries again, the wait growing 1, 2, 4, 8, 15, 15, ... seconds after
// failures and going back to 1 second after an attempt that played. After
// two attempts in a row whose log-in was rejected, attempts are at least
// 5 minutes apart, so a wrong password does not lock the camera's account.
// It ends only when its task is aborted.
//
// stream::play is one attempt: DESCRIBE, SETUP of the first H.264/H.265
// video stream over RTSP/TCP and PLAY (at most 8 s each), then every video
// frame to a decoder whose pictures land in the slot. 10 s without any item
// ends it; so does a stream that ends before its first picture, as a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "decoder/decoder.h"
#include "platform/result.h"
#include "stream/types/frame_slot.h"
#include "stream/types/stream_spec.h"

namespace stream {

// The time limits of a session. The defaults are the ones the application
// runs with; tests shorten them.
struct Timing {
    std::chrono::steady_clock::duration describe = std::chrono::seconds(8);  // DESCRIBE at most
    std::chrono::steady_clock::duration request = std::chrono::seconds(8);   // SETUP, PLAY each at most
    std::chrono::steady_clock::duration item = std::chrono::seconds(10);     // silence at most
    std::chrono::steady_clock::duration backoff_start = std::chrono::seconds(1);
    std::chrono::steady_clock::duration backoff_cap = std::chrono::seconds(15);
    // After this many attempts in a row whose log-in was rejected (401), the
    // wait before the next attempt is at least `login_backoff`.
    int login_rejections = 2;
    std::chrono::steady_clock::duration login_backoff = std::chrono::minutes(5);
};

// The retry loop. Sets the slot's status (Connecting before every attempt,
// Failed with the error's text after a failed one) and logs every failed
// attempt at warn level on "tarvo::stream" as "{stream}: {error}", the
// stream named by log_name(camera, spec.url). `camera` is the name of the
// camera the stream belongs to (empty when none is known).
boost::asio::awaitable<void> run(StreamSpec spec, std::shared_ptr<FrameSlot> slot, Timing timing = {},
                                 decoder::Options decoding = {}, std::string camera = {});

// One attempt; succeeds when the stream ended cleanly after its first
// picture. Runs on the executor of the awaiting coroutine. Its debug lines
// (lost packets) begin with `name`, the stream's log_name (log_name({},
// spec.url) when empty).
boost::asio::awaitable<tarvo::Result<void>> play(const StreamSpec& spec, const std::shared_ptr<FrameSlot>& slot,
                                                 Timing timing = {}, decoder::Options decoding = {},
                                                 std::string name = {});

// The stream as its log lines name it: the camera's name in quotes, when
// there is one, then the URL without user-info and without query, followed
// by the channel and subtype of the query when it gives them
// ("câmera "Portão" em rtsp://10.0.0.5:554/cam/realmonitor (channel=2,
// subtype=1)"), so two cameras, and two channels of one device, tell apart.
// A URL that does not parse is named by a fixed placeholder, never by its
// text: the camera's name is then what tells the line apart.
std::string log_name(std::string_view camera, const std::string& url);

// Measurement hook (benchmarks): when set, called on the session's thread
// after each access unit the decoder accepted, with the slot, the unit's
// number within the current decoder (the pts its picture will carry, from 0
// at every new decoder) and the time the unit was received. Unset, it costs
// one atomic load per frame.
using ArrivalProbe = void (*)(const FrameSlot* slot, std::int64_t index,
                              std::chrono::steady_clock::time_point received);
void set_arrival_probe(ArrivalProbe probe);

}  // namespace stream
