// A TCP relay on 127.0.0.1 between RTSP clients and a real server, which a
// test can make misbehave: hang up on every new connection, stop passing
// the server's bytes (silence), or end every relayed connection cleanly.
// It also notes when each connection was accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace tarvo::testing {

class Relay {
public:
    enum class Mode {
        forward,  // connect each client to the server and pass bytes both ways
        hang_up,  // close each new connection at once
    };

    static Result<std::unique_ptr<Relay>> start(uint16_t server_port);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    uint16_t port() const { return port_; }
    // rtsp://127.0.0.1:PORT/cam/realmonitor?channel=1&subtype=0
    std::string url() const;

    void set_mode(Mode mode);
    // While paused, nothing the server sends reaches the clients.
    void pause(bool paused);
    // Drops the next `count` RTP packets of the first interleaved channel
    // (the video of a stream whose description starts with it).
    void drop_packets(int count);
    // Moves every relayed connection, mid-stream, to the RTSP server on
    // `port`: the relay plays that server's stream itself (DESCRIBE, SETUP
    // with interleaved channels 0-1, PLAY) and from then on passes its
    // packets to the client in place of the old server's; what the client
    // sends is dropped. New connections go to `port` too. The old server's
    // packets flow until the new stream is playing. Blocks until done.
    Result<void> switch_server(uint16_t port);
    // Ends every relayed connection with a clean close (FIN) towards the
    // client; new connections are relayed as before.
    void end_all();

    // When each connection was accepted, oldest first.
    std::vector<std::chrono::steady_clock::time_point> accepted() const;

private:
    Relay() = default;
    void run();
    void wake();

    struct Pair {
        int client = -1;
        int server = -1;
        bool ending = false;  // FIN sent to the client; draining it until it closes
        std::string pending;  // server bytes not yet forwarded: an incomplete unit
        bool mute_client = false;  // the client's requests belong to a server that is gone
    };
    // Forwards the complete units (RTSP messages, interleaved packets) at the
    // head of p.pending to the client, dropping packets as asked.
    bool forward_units(Pair& p);

    uint16_t server_port_ = 0;
    uint16_t port_ = 0;
    int listen_fd_ = -1;
    int wake_fd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    Mode mode_ = Mode::forward;
    bool paused_ = false;
    bool end_requested_ = false;
    int drop_ = 0;
    uint16_t switch_to_ = 0;
    // A new server's stream, played and ready to replace a connection's.
    struct Upstream {
        int fd = -1;
        std::string rest;  // its first bytes, read with the PLAY answer
    };
    std::vector<Upstream> switch_streams_;
    size_t live_pairs_ = 0;  // relayed connections not ending, as of the last poll
    std::optional<Result<void>> switched_;
    std::condition_variable switched_cv_;
    bool stopping_ = false;
    std::vector<std::chrono::steady_clock::time_point> accepted_;
};

}  // namespace tarvo::testing
