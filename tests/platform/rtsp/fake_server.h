// A scripted RTSP peer on 127.0.0.1 for cases a real server will not
// produce: each accepted connection runs the script on the server thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtsp/message.h"

namespace tarvo::rtsp::testing {

// Plays a TCP peer whose answers are chosen by a callback. FakeServer listens on a loopback port
// and runs one thread that accepts a client, wraps the socket in a FakeConnection and calls the
// script with it; the next client is accepted only once the script returns. Within the script,
// read() yields parsed requests, and reply(), send() and interleaved() write bytes back. Received
// bytes also go into one log owned by the server and guarded by its mutex, so a test can call
// raw() while the script runs.
class FakeConnection {
public:
    FakeConnection(int fd, std::mutex& raw_mutex, std::string& raw) : raw_mutex(raw_mutex), raw(raw), fd_(fd) {
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~FakeConnection() { close(); }

    // The next request from the client; nullopt when it closed or went quiet for 10 s.
    std::optional<Message> read() {
        // Buffered bytes are parsed before the socket is touched, so two requests that came in one
        // recv() are returned by two calls. An empty optional in r means the unit is still
        // incomplete; units that are not a Message are dropped.
        while (true) {
            auto r = parse_unit(std::span<const uint8_t>(buf_.data(), buf_.size()));
            if (!r) return std::nullopt;
            if (*r) {
                size_t n = (*r)->consumed;
                auto unit = std::move((*r)->unit);
                buf_.erase(buf_.begin(), buf_.begin() + n);
                if (auto* m = std::get_if<Message>(&unit)) return std::move(*m);
                continue;
            }
            uint8_t tmp[4096];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0) return std::nullopt;
            buf_.insert(buf_.end(), tmp, tmp + n);
            std::lock_guard lock(raw_mutex);
            raw.append(reinterpret_cast<char*>(tmp), n);
        }
    }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into a false return instead of a SIGPIPE
            // that would end the test program.
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(n);
        }
        return true;
    }
    // A response with the request's CSeq.
    bool reply(const Message& req, std::string status, std::vector<std::string> headers = {}, std::string body = {}) {
        std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + std::string(req.header("CSeq").value_or("0")) + "\r\n";
        for (auto& h : headers) r += h + "\r\n";
        if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        r += "\r\n" + body;
        return send(r);
    }
    bool interleaved(uint8_t channel, const std::vector<uint8_t>& payload) {
        // The length follows the channel as two big-endian bytes: 300 bytes give 0x01 0x2c. A
        // payload must not exceed 65535 bytes.
        std::string f = {'$', static_cast<char>(channel), static_cast<char>(payload.size() >> 8),
                         static_cast<char>(payload.size() & 0xff)};
        f.append(payload.begin(), payload.end());
        return send(f);
    }
    // Ends the connection, waking a read() blocked on another thread.
    void shutdown() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::mutex& raw_mutex;
    std::string& raw;  // every byte clients sent, shared by the server's connections

private:
    int fd_;
    std::vector<uint8_t> buf_;
};

class FakeServer {
public:
    using Script = std::function<void(FakeConnection&)>;

    explicit FakeServer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the kernel picks a free one, which
        // getsockname() then reports.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (true) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                ++accepted_;
                FakeConnection conn(c, mutex_, raw_);
                script_(conn);
            }
        });
    }
    ~FakeServer() {
        ::shutdown(fd_, SHUT_RDWR);
        // The shutdown makes the blocked accept() fail, which ends the thread's loop; a script
        // still running is waited for. Closing comes after the join so that the thread never
        // accepts on a reused descriptor number.
        thread_.join();
        ::close(fd_);
    }
    std::string url(std::string path = "/cam/realmonitor?channel=1&subtype=0") const {
        return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
    }
    int accepted() const { return accepted_; }
    // Everything clients sent so far.
    std::string raw() const {
        std::lock_guard lock(mutex_);
        return raw_;
    }

private:
    Script script_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::string raw_;
    std::thread thread_;
};

}  // namespace tarvo::rtsp::testing
