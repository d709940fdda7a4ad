#include "support/rtsp_server.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#ifndef TARVO_SOURCE_DIR
#error "TARVO_SOURCE_DIR must name the repository root"
#endif

namespace tarvo::testing {
namespace {

// Python, GStreamer and the pipeline start in about a second on an idle machine;
// a loaded one running the whole suite at once may take many times that.
constexpr auto kStartTimeout = std::chrono::seconds(60);
// The password reaches the peer through its environment, not its command line.
constexpr const char* kPasswordVariable = "TARVO_RTSP_PEER_PASSWORD";

std::string script_path() { return std::string(TARVO_SOURCE_DIR) + "/tests/peers/rtsp_server.py"; }

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string loopback_url(const std::string& address, uint16_t port, const std::string& userinfo, int channel,
                         int subtype) {
    return "rtsp://" + userinfo + address + ":" + std::to_string(port) +
           "/cam/realmonitor?channel=" + std::to_string(channel) + "&subtype=" + std::to_string(subtype);
}

Result<int> bound_loopback_socket(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error(errno_text("socket"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Error e(errno_text("bind"));
        ::close(fd);
        return e;
    }
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Error e(errno_text("getsockname"));
        ::close(fd);
        return e;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

// ---------------------------------------------------------------- RtspServer

RtspServer::RtspServer(RtspServerOptions options) : options_(std::move(options)) {}

RtspServer::~RtspServer() { stop(); }

Result<std::unique_ptr<RtspServer>> RtspServer::start(RtspServerOptions options) {
    std::unique_ptr<RtspServer> server(new RtspServer(std::move(options)));
    if (auto r = server->launch(); !r) return r.error();
    return server;
}

Result<void> RtspServer::launch() {
    {
        std::lock_guard lock(mutex_);
        ready_ = exited_ = false;
        connections_ = opened_ = 0;
    }
    std::vector<std::string> args = {"/usr/bin/python3",
                                     "-u",
                                     script_path(),
                                     "--address",
                                     options_.address,
                                     "--port",
                                     std::to_string(options_.port),
                                     "--codec",
                                     options_.codec,
                                     "--width",
                                     std::to_string(options_.width),
                                     "--height",
                                     std::to_string(options_.height),
                                     "--fps",
                                     std::to_string(options_.fps),
                                     "--auth",
                                     options_.auth,
                                     "--user",
                                     options_.user,
                                     "--encoder-options",
                                     options_.encoder_options,
                                     "--preset",
                                     options_.preset,
                                     "--encoder-threads",
                                     std::to_string(options_.encoder_threads)};
    auto process = PeerProcess::start(
        std::move(args), {std::string(kPasswordVariable) + "=" + options_.password},
        [this](const std::string& line) { on_line(line); },
        [this] {
            std::lock_guard lock(mutex_);
            exited_ = true;
            changed_.notify_all();
        });
    if (!process) return process.error();
    process_ = std::move(*process);

    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStartTimeout, [&] { return ready_ || exited_; });
    if (ready_) return {};
    std::string why = exited_ ? "rtsp test server exited before listening"
                              : "rtsp test server did not listen within 60 s";
    lock.unlock();
    std::string tail = process_->stderr_tail();
    stop();
    if (!tail.empty()) return Error(tail).context(why);
    return Error(why);
}

void RtspServer::on_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (line.rfind("READY ", 0) == 0) {
        port_ = static_cast<uint16_t>(std::stoi(line.substr(6)));
        ready_ = true;
    } else if (line == "CONNECT") {
        ++connections_;
        ++opened_;
    } else if (line == "DISCONNECT") {
        if (connections_ > 0) --connections_;
    }
    changed_.notify_all();
}

void RtspServer::stop() {
    // Its input closes too, which the peer also takes as the end.
    if (process_) process_->stop();
    std::lock_guard lock(mutex_);
    ready_ = false;
    connections_ = 0;
    changed_.notify_all();
}

Result<void> RtspServer::restart() { return restart(options_); }

Result<void> RtspServer::restart(RtspServerOptions options) {
    uint16_t port = this->port();
    stop();
    if (options.port == 0) options.port = port;
    options_ = std::move(options);
    // The old listener's address may take a moment to be free again.
    Result<void> r;
    for (int attempt = 0; attempt < 10; ++attempt) {
        r = launch();
        if (r) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return r;
}

bool RtspServer::running() const {
    std::lock_guard lock(mutex_);
    return ready_ && !exited_;
}

uint16_t RtspServer::port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

std::string RtspServer::url(int channel, int subtype) const {
    return loopback_url(options_.address, port(), "", channel, subtype);
}

std::string RtspServer::url_with_credentials(int channel, int subtype) const {
    std::string userinfo;
    if (!options_.user.empty()) userinfo = options_.user + ":" + options_.password + "@";
    return loopback_url(options_.address, port(), userinfo, channel, subtype);
}

int RtspServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int RtspServer::connections_opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

bool RtspServer::wait_connections(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connections_ == n; });
}

// -------------------------------------------------------------- SilentServer

Result<std::unique_ptr<SilentServer>> SilentServer::start() {
    std::unique_ptr<SilentServer> s(new SilentServer());
    auto fd = bound_loopback_socket(s->port_);
    if (!fd) return fd.error().context("silent server");
    s->listen_fd_ = *fd;
    if (::listen(s->listen_fd_, 64) != 0) return Error(errno_text("listen")).context("silent server");
    s->wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (s->wake_fd_ < 0) return Error(errno_text("eventfd")).context("silent server");
    s->thread_ = std::thread([p = s.get()] { p->run(); });
    return s;
}

SilentServer::~SilentServer() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
        thread_.join();
    }
    close_fd(listen_fd_);
    close_fd(wake_fd_);
}

std::string SilentServer::url() const { return loopback_url("127.0.0.1", port_, "", 1, 0); }

int SilentServer::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

int SilentServer::most_open() const {
    std::lock_guard lock(mutex_);
    return most_open_;
}

void SilentServer::run() {
    std::vector<pollfd> fds = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    char buf[4096];
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        // Closed connections go before new ones count: a client that closes
        // one and opens the next is never seen holding both.
        for (size_t i = 2; i < fds.size();) {
            if (fds[i].revents) {
                ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
                if (got <= 0 && !(got < 0 && errno == EINTR)) {
                    ::close(fds[i].fd);
                    fds.erase(fds.begin() + static_cast<long>(i));
                    continue;
                }
            }
            ++i;
        }
        if (fds[1].revents & POLLIN) {
            int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                fds.push_back({c, POLLIN, 0});
                std::lock_guard lock(mutex_);
                ++accepted_;
                most_open_ = std::max(most_open_, static_cast<int>(fds.size()) - 2);
            }
        }
    }
    for (size_t i = 2; i < fds.size(); ++i) ::close(fds[i].fd);
}

// --------------------------------------------------------------- refused_port

uint16_t refused_port() {
    // Bound without listening: the kernel answers every connection attempt
    // with a reset, and no one else can listen on the port meanwhile.
    static const uint16_t port = [] {
        uint16_t p = 0;
        auto fd = bound_loopback_socket(p);
        return fd ? p : uint16_t{1};
    }();
    return port;
}

}  // namespace tarvo::testing
