// The HTTP device peer (tests/peers/device_sim.py) as a test fixture: the
// snapshot, channel-title and event-stream CGI paths of a camera on
// 127.0.0.1 (or another loopback address), with Digest, Basic or no
// authentication, driven by commands.
//
//   auto sim = DeviceSim::start({.auth = "digest", .password = "s3cret"});
//   dahua::Device d{"127.0.0.1", "admin", "s3cret", (*sim)->port()};
//   (*sim)->event("Code=VideoMotion;action=Start;index=0");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "support/peer_process.h"

namespace tarvo::testing {

struct DeviceSimOptions {
    std::string auth = "none";  // "none", "basic", "digest" (qop and opaque), "digest-noqop"
    std::string user = "admin";
    std::string password;
    double heartbeat = 5;  // seconds between heartbeat parts of an event stream
    uint16_t port = 0;     // 0 = a free port
    std::string address = "127.0.0.1";  // any 127.x.y.z
};

class DeviceSim {
public:
    struct Request {
        std::string auth;  // "none", "basic", "digest" (a right answer) or "wrong"
        std::string path;
    };

    // Starts the peer and waits (up to 15 s) until it listens.
    static Result<std::unique_ptr<DeviceSim>> start(DeviceSimOptions options);
    ~DeviceSim();

    uint16_t port() const { return port_; }
    const DeviceSimOptions& options() const { return options_; }

    // Each command returns once the peer has taken it.
    void event(std::string_view text);              // an event part on every open stream
    void raw(std::string_view bytes);               // one chunk of these bytes
    void silent(bool on);                           // streams send nothing at all
    void end_streams();                             // end every stream's body
    void drop_streams();                            // cut every stream's connection
    void titles(std::string_view reply);            // the ChannelTitle reply
    // "jpeg", "html", "big", "big-chunked", "hang", "half" (the picture's
    // header and half its body, the rest when the mode changes), "cut" (the
    // same half, then the connection closes); for one channel only, or
    // (without one) for every channel not given a mode of its own.
    void snapshot_mode(std::string_view mode, std::optional<uint32_t> channel = std::nullopt);
    // Snapshots answered with these bytes (as image/jpeg).
    void snapshot_bytes(std::string_view bytes, std::optional<uint32_t> channel = std::nullopt);
    void challenges(const std::vector<std::string>& values);  // the 401's WWW-Authenticate values
    // Event-stream requests get no answer ("silent") or their header a byte
    // every half second ("drip"); `answered`: only those with a right
    // log-in. "off" answers them again.
    void stall(std::string_view how, bool answered = false);

    // Every request answered so far, in order.
    std::vector<Request> requests() const;
    // The most snapshot requests the peer had in hand at once so far, each
    // from its arrival until its answer started.
    int snapshot_peak() const;
    int open_streams() const;
    int streams_opened() const;  // since the start
    bool wait_streams_opened(int n, std::chrono::milliseconds limit) const;
    bool wait_open_streams(int n, std::chrono::milliseconds limit) const;

    // Stops the peer: connections are cut, new ones refused.
    void stop();

private:
    explicit DeviceSim(DeviceSimOptions options) : options_(std::move(options)) {}
    void on_line(const std::string& line);
    void command(const std::string& line) const;

    DeviceSimOptions options_;
    std::unique_ptr<PeerProcess> process_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    uint16_t port_ = 0;
    bool ready_ = false, exited_ = false;
    mutable int acks_ = 0;
    int open_streams_ = 0, streams_opened_ = 0, snapshot_peak_ = 0;
    std::vector<Request> requests_;
};

std::string hex(std::string_view bytes);

}  // namespace tarvo::testing
