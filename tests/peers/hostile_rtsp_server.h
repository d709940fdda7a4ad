// An RTSP server on 127.0.0.1 that misbehaves the way broken and hostile
// cameras do: it answers late, never, with another CSeq or a byte a second,
// rejects every log-in, redirects, announces pictures of any size, floods
// the client before answering PLAY or hangs up right after it. A test
// writes the script; every connection runs it on a thread of its own, and
// the server notes each request and when each connection came.
//
//   HostileRtspServer::Script script;
//   script.sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
//   script.play = HostileRtspServer::Answer::never;
//   auto server = HostileRtspServer::start(script);
//   ... (*server)->url() ...
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace tarvo::testing {

class HostileRtspServer {
public:
    // How one request is answered.
    enum class Answer {
        normal,      // at once, with the request's CSeq
        never,       // not at all; the connection stays open
        wrong_cseq,  // at once, with a CSeq the client never sent
        drip,        // the right answer, one byte a second
    };

    struct Script {
        std::string sdp;          // the description DESCRIBE gets
        Answer describe = Answer::normal;
        // The status code and reason phrase of the DESCRIBE answer, sent
        // byte for byte after "RTSP/1.0 ".
        std::string describe_status = "200 OK";
        Answer setup = Answer::normal;
        Answer play = Answer::normal;
        // When set, a DESCRIBE of any other URL is answered "302 Moved
        // Temporarily" with this Location: a URL, or a path on this server.
        std::string location;
        // When set, a request without Authorization is answered "401
        // Unauthorized" with this WWW-Authenticate header.
        std::string challenge;
        bool reject_every_login = false;  // 401 with the challenge even with Authorization
        // RTP packets sent on interleaved channel 0 before the PLAY answer.
        std::vector<std::vector<std::uint8_t>> before_play;
        // RTP packets sent after the PLAY answer, `interval` apart, over and
        // over while `repeat`; then the connection is closed when
        // `close_after_play`, else it stays open until the client leaves.
        std::vector<std::vector<std::uint8_t>> after_play;
        std::chrono::milliseconds interval{40};
        bool repeat = false;
        bool close_after_play = false;
    };

    struct Request {
        std::string method;
        std::string uri;
        std::string authorization;  // empty when none was sent
    };

    static Result<std::unique_ptr<HostileRtspServer>> start(Script script);
    ~HostileRtspServer();  // ends every connection and waits for its thread
    HostileRtspServer(const HostileRtspServer&) = delete;
    HostileRtspServer& operator=(const HostileRtspServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/cam/realmonitor?channel=1&subtype=0") const;

    // Every request received so far, in order, over all connections.
    std::vector<Request> requests() const;
    // When each connection was accepted, oldest first.
    std::vector<std::chrono::steady_clock::time_point> accepted() const;

private:
    class Connection;
    explicit HostileRtspServer(Script script) : script_(std::move(script)) {}
    void accept_loop();
    void serve(int fd);
    void note(const Request& r);

    const Script script_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    int stop_fd_ = -1;  // eventfd: readable once the server stops
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<Request> requests_;
    std::vector<std::chrono::steady_clock::time_point> accepted_;
};

}  // namespace tarvo::testing
