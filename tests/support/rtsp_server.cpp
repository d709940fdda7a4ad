#include "support/rtsp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#ifndef TARVO_SOURCE_DIR
#error "TARVO_SOURCE_DIR must name the repository root"
#endif

extern char** environ;

namespace tarvo::testing {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr size_t kStderrTail = 4096;
// The password reaches the peer through its environment, not its command line.
constexpr const char* kPasswordVariable = "TARVO_RTSP_PEER_PASSWORD";

std::string script_path() { return std::string(TARVO_SOURCE_DIR) + "/tests/peers/rtsp_server.py"; }

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reaps pid, waiting at most `limit`; false when it is still running.
bool reap(int pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        int r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string loopback_url(uint16_t port, const std::string& userinfo, int channel, int subtype) {
    return "rtsp://" + userinfo + "127.0.0.1:" + std::to_string(port) +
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
        stderr_tail_.clear();
    }

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return Error(errno_text("pipe"));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return Error(errno_text("pipe"));
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return Error(errno_text("pipe"));
    }

    std::vector<std::string> args = {"/usr/bin/python3",
                                     "-u",
                                     script_path(),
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
                                     options_.encoder_options};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, kPasswordVariable, std::strlen(kPasswordVariable)) == 0) continue;
        env_store.emplace_back(*e);
    }
    env_store.push_back(std::string(kPasswordVariable) + "=" + options_.password);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, killed as a whole
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]), ::close(out[0]), ::close(err[0]);
        return Error(std::string("cannot start /usr/bin/python3: ") + std::strerror(rc));
    }

    {
        std::lock_guard lock(mutex_);
        pid_ = pid;
        stdin_fd_ = in[1];
    }
    int out_fd = out[0], err_fd = err[0];
    reader_ = std::thread([this, out_fd, err_fd] { read_output(out_fd, err_fd); });

    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStartTimeout, [&] { return ready_ || exited_; });
    if (ready_) return {};
    std::string why = exited_ ? "rtsp test server exited before listening"
                              : "rtsp test server did not listen within 15 s";
    std::string tail = stderr_tail_;
    lock.unlock();
    stop();
    if (!tail.empty()) {
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
        return Error(tail).context(why);
    }
    return Error(why);
}

void RtspServer::read_output(int out_fd, int err_fd) {
    std::string line_buf;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (auto& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(p.fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open_fds;
                continue;
            }
            std::lock_guard lock(mutex_);
            if (p.fd == err_fd) {
                stderr_tail_.append(buf, static_cast<size_t>(got));
                if (stderr_tail_.size() > kStderrTail)
                    stderr_tail_.erase(0, stderr_tail_.size() - kStderrTail);
                continue;
            }
            line_buf.append(buf, static_cast<size_t>(got));
            size_t pos;
            while ((pos = line_buf.find('\n')) != std::string::npos) {
                std::string line = line_buf.substr(0, pos);
                line_buf.erase(0, pos + 1);
                if (line.rfind("READY ", 0) == 0) {
                    port_ = static_cast<uint16_t>(std::stoi(line.substr(6)));
                    ready_ = true;
                } else if (line == "CONNECT") {
                    ++connections_;
                    ++opened_;
                } else if (line == "DISCONNECT") {
                    if (connections_ > 0) --connections_;
                }
            }
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    exited_ = true;
    changed_.notify_all();
}

void RtspServer::stop() {
    int pid;
    {
        std::lock_guard lock(mutex_);
        pid = pid_;
        pid_ = -1;
        close_fd(stdin_fd_);  // the peer also quits when its input closes
    }
    if (pid > 0) {
        ::kill(-pid, SIGTERM);
        if (!reap(pid, std::chrono::seconds(3))) {
            ::kill(-pid, SIGKILL);
            reap(pid, std::chrono::seconds(10));
        }
        // Anything left in its group (nothing, normally) goes too, so the
        // output pipes reach their end.
        ::kill(-pid, SIGKILL);
    }
    if (reader_.joinable()) reader_.join();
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

std::string RtspServer::url(int channel, int subtype) const { return loopback_url(port(), "", channel, subtype); }

std::string RtspServer::url_with_credentials(int channel, int subtype) const {
    std::string userinfo;
    if (!options_.user.empty()) userinfo = options_.user + ":" + options_.password + "@";
    return loopback_url(port(), userinfo, channel, subtype);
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

std::string SilentServer::url() const { return loopback_url(port_, "", 1, 0); }

int SilentServer::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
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
        if (fds[1].revents & POLLIN) {
            int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                fds.push_back({c, POLLIN, 0});
                std::lock_guard lock(mutex_);
                ++accepted_;
            }
        }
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
