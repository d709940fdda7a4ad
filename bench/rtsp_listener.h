// A loopback TCP port that takes RTSP connections and never answers them,
// for benchmarks that count how many streams the program opens: each
// connection is held open until the program closes it. A thread of its own
// accepts and watches the connections.
//
//   bench::SilentListener rtsp;
//   camera.rtsp_port = rtsp.port();
//   ... rtsp.open_now(), rtsp.accepted()
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4096);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~SilentListener() {
        stop_ = true;
        thread_.join();
        for (const pollfd& p : fds_) ::close(p.fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Connections open now, and all accepted so far.
    int open_now() const { return open_; }
    int accepted() const { return accepted_; }

private:
    void run() {
        fds_.push_back({fd_, POLLIN, 0});
        char buffer[4096];
        while (!stop_) {
            if (::poll(fds_.data(), fds_.size(), 50) <= 0) continue;
            for (std::size_t i = fds_.size(); i-- > 1;) {
                if (!fds_[i].revents) continue;
                // What the program sends is read and dropped; an end closes.
                if (::read(fds_[i].fd, buffer, sizeof buffer) > 0) continue;
                ::close(fds_[i].fd);
                fds_.erase(fds_.begin() + static_cast<std::ptrdiff_t>(i));
                --open_;
            }
            if (fds_[0].revents & POLLIN) {
                for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                    fds_.push_back({c, POLLIN, 0});
                    ++open_;
                    ++accepted_;
                }
            }
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<pollfd> fds_;  // the listening socket first
    std::atomic<int> open_{0}, accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace bench
