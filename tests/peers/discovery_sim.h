// A discovery simulator: devices answering DHDiscover and WS-Discovery
// probes as real ones do, on the loopback network of a private namespace.
//
// It listens as devices do: a DHDiscover responder on 0.0.0.0:37810 joined
// to 239.255.255.251 (so it also hears 255.255.255.255) and a WS-Discovery
// responder on 0.0.0.0:3702 joined to 239.255.255.250. Every datagram it
// receives is recorded (protocol, time, source, destination, bytes), and
// every device with a reply for that protocol sends it to the datagram's
// source from the device's own address. Start it on a thread inside the
// namespace (NetNamespace::run) so its sockets belong there.
//
//   auto sim = DiscoverySim::start({{.address = "127.0.0.2", .dh_reply = dhip_frame(json)}});
//   (*sim)->wait_received(Protocol::dhdiscover, 6, 10s);
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace tarvo::testing {

enum class Protocol { dhdiscover, ws_discovery };

struct SimDevice {
    // Replies come from this address; any 127.x.y.z works on lo.
    std::string address = "127.0.0.1";
    // The bytes sent back for each DHDiscover datagram, as given.
    std::optional<std::string> dh_reply;
    // The bytes sent back for each WS-Discovery datagram; "{relates}" in it
    // becomes the MessageID of the probe answered.
    std::optional<std::string> ws_reply;
    // Whether DHDiscover datagrams sent to 255.255.255.255 are answered too
    // (a probe reaches a device twice per transmission: group and broadcast).
    bool answer_broadcast = true;
};

struct SimOptions {
    // Send every datagram received back to its source, as a multicast or
    // broadcast loopback would deliver a prober's own request to it.
    bool echo = false;
};

struct Received {
    Protocol protocol;
    std::chrono::steady_clock::time_point at;
    std::string from;  // "address:port"
    std::string to;    // the destination address the datagram was sent to
    std::string bytes;
};

class DiscoverySim {
public:
    static Result<std::unique_ptr<DiscoverySim>> start(std::vector<SimDevice> devices, SimOptions options = {});
    ~DiscoverySim();
    DiscoverySim(const DiscoverySim&) = delete;
    DiscoverySim& operator=(const DiscoverySim&) = delete;

    std::vector<Received> received(Protocol protocol) const;
    // Waits until at least n datagrams of the protocol have arrived.
    bool wait_received(Protocol protocol, std::size_t n, std::chrono::milliseconds limit) const;

private:
    DiscoverySim() = default;
    void run();
    void answer(Protocol protocol, int fd);

    std::vector<SimDevice> devices_;
    SimOptions options_;
    int dh_fd_ = -1, ws_fd_ = -1, wake_fd_ = -1;
    std::vector<int> device_fds_;  // one per device, bound to its address
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Received> received_;
};

// A reply framed as a device frames it: a 32-byte "DHIP" header with the
// body length, then the JSON, then a terminating zero byte.
std::string dhip_frame(std::string_view json);

// A ProbeMatches reply holding one match with these XAddrs and Scopes,
// relating to the probe answered. `prefixed`: elements carry namespace
// prefixes (d:XAddrs ...), as most devices send; else plain names.
std::string probe_matches(std::string_view xaddrs, std::string_view scopes, bool prefixed = true);

}  // namespace tarvo::testing
