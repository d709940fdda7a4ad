// Test peers for RTSP clients: a real RTSP server (GStreamer's, run as a
// child process from tests/peers/rtsp_server.py), a TCP listener that never
// answers and a port with nothing listening. All bind to 127.0.0.1, the
// server to another loopback address when asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/result.h"
#include "support/peer_process.h"

namespace tarvo::testing {

struct RtspServerOptions {
    std::string codec = "h264";  // "h264", "h265", "mjpeg", "audio-first"
    int width = 640, height = 480, fps = 25;
    std::string auth;  // "", "basic", "digest"
    std::string user, password;
    // x264enc/x265enc option-string (e.g. "slices=4"); when set, parameter
    // sets are no longer repeated in-band before key frames.
    std::string encoder_options;
    // x264enc/x265enc speed-preset: the cheapest by default, so that a busy
    // machine serving many streams keeps up; benchmarks that measure decoding
    // pass the preset their figures were taken with.
    std::string preset = "ultrafast";
    // Encoder threads; 0 lets the encoder pick (about one per core, each
    // holding a frame back). One starts the stream soonest.
    int encoder_threads = 1;
    uint16_t port = 0;  // 0 = pick a free port
    // Any 127.x.y.z: several servers can then share one port, as devices
    // at different addresses do.
    std::string address = "127.0.0.1";
};

class RtspServer {
public:
    // Starts the server and waits (up to 60 s) until it listens.
    static tarvo::Result<std::unique_ptr<RtspServer>> start(RtspServerOptions options);
    ~RtspServer();  // kills and reaps the process

    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // Kills the server; its clients see their connections close.
    void stop();
    // Starts it again on the same port, with the same or new options.
    tarvo::Result<void> restart();
    tarvo::Result<void> restart(RtspServerOptions options);

    bool running() const;
    uint16_t port() const;
    const RtspServerOptions& options() const { return options_; }
    // rtsp://ADDRESS:PORT/cam/realmonitor?channel=..&subtype=..
    std::string url(int channel = 1, int subtype = 0) const;
    // The same with "user:password@" before the host (for tools like ffprobe).
    std::string url_with_credentials(int channel = 1, int subtype = 0) const;

    // Currently connected clients, counted from the server's CONNECT and
    // DISCONNECT lines; 0 after stop().
    int connections() const;
    // Total client connections opened since the last (re)start.
    int connections_opened() const;
    // Waits until exactly n clients are connected.
    bool wait_connections(int n, std::chrono::milliseconds timeout) const;

private:
    explicit RtspServer(RtspServerOptions options);
    tarvo::Result<void> launch();
    void on_line(const std::string& line);

    RtspServerOptions options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::unique_ptr<PeerProcess> process_;
    bool ready_ = false;
    bool exited_ = false;
    uint16_t port_ = 0;
    int connections_ = 0;
    int opened_ = 0;
};

// A TCP listener on 127.0.0.1 that accepts connections, reads and discards
// whatever arrives and never answers (for time-out tests).
class SilentServer {
public:
    static tarvo::Result<std::unique_ptr<SilentServer>> start();
    ~SilentServer();

    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    uint16_t port() const { return port_; }
    std::string url() const;  // rtsp://127.0.0.1:PORT/cam/realmonitor?channel=1&subtype=0
    int accepted() const;     // connections accepted so far
    int most_open() const;    // the most connections it held open at once

private:
    SilentServer() = default;
    void run();

    int listen_fd_ = -1;
    int wake_fd_ = -1;  // eventfd that ends the accept loop
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    int accepted_ = 0;
    int most_open_ = 0;
};

// A port on 127.0.0.1 where connecting is refused. The port stays reserved
// (bound, never listening) for the life of the process, so no other
// listener can take it.
uint16_t refused_port();

}  // namespace tarvo::testing
