/*
 * Runs a child process behind three pipes and ends it together with whatever stays in its process
 * group. start() prepares pipes, environment and signals, spawns the child and starts a reader
 * thread in read_output(), which splits the output into lines and keeps the end of the error text.
 * stop() closes the child's input, signals the group, reaps the child and joins the reader. Once
 * that thread runs, the mutex guards the state both sides share; the handlers are called without
 * it, so they may use write_line() or stderr_tail().
 */
#include "support/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

extern char** environ;

namespace tarvo::testing {
namespace {

constexpr size_t kStderrTail = 4096;

// The cache folder the test program started with, read before any test
// points XDG_CACHE_HOME at a folder of its own: peers keep there what they
// make once for the whole run (GStreamer's plugin registry, the device
// simulator's pictures).
const std::optional<std::string> kRunCache = [] {
    const char* v = std::getenv("XDG_CACHE_HOME");
    return v ? std::optional<std::string>(v) : std::nullopt;
}();

// Reaps pid, waiting at most `limit`; false when it is still running.
bool reap(int pid, std::chrono::milliseconds limit) {
    // Polls every 10 ms, since waitpid itself has no time limit. ECHILD counts as done too: there
    // is no such child left to wait for.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        int r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

Result<std::unique_ptr<PeerProcess>> PeerProcess::start(std::vector<std::string> args,
                                                        std::vector<std::string> extra_env, LineHandler on_line,
                                                        std::function<void()> on_exit) {
    std::unique_ptr<PeerProcess> p(new PeerProcess());
    p->on_line_ = std::move(on_line);
    p->on_exit_ = std::move(on_exit);
    p->name_ = args.empty() ? "" : args[0];

    // Index 0 is the read end, 1 the write end. Close-on-exec keeps these descriptors out of other
    // children of the test program, which would otherwise hold the pipes open.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return Error(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return Error(std::string("pipe: ") + std::strerror(errno));
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return Error(std::string("pipe: ") + std::strerror(errno));
    }

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The extra variables replace inherited ones of the same name; unless
    // they name one, the cache folder is the run's.
    if (kRunCache && std::none_of(extra_env.begin(), extra_env.end(),
                                  [](const std::string& x) { return x.starts_with("XDG_CACHE_HOME="); }))
        extra_env.push_back("XDG_CACHE_HOME=" + *kRunCache);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view v(*e);
        // The '=' belongs to the name compared: an extra HOMEPAGE=y replaces an inherited
        // HOMEPAGE=x but leaves HOME=/root alone.
        auto name = v.substr(0, v.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra_env) replaced = replaced || x.starts_with(name);
        if (!replaced) env.emplace_back(v);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // Taken after env is complete: growing it could move the strings and leave these pointers
    // dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits blocked and ignored signals. Resetting them lets the SIGTERM from stop()
    // reach the child even when the test program blocks or ignores it.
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
        return Error(std::string("cannot start ") + args[0] + ": " + std::strerror(rc));
    }
    p->pid_ = pid;
    p->stdin_fd_ = in[1];
    p->wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    // This process has closed its copies of the write ends, so the reader sees end of file once
    // the child and its descendants have closed theirs.
    int out_fd = out[0], err_fd = err[0];
    p->reader_ = std::thread([raw = p.get(), out_fd, err_fd] { raw->read_output(out_fd, err_fd); });
    return p;
}

PeerProcess::~PeerProcess() { stop(); }

// Holds the lock for the whole line, so lines from several threads do not mix and stop() cannot
// close the descriptor midway. One write may take part of the data, hence the loop.
bool PeerProcess::write_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (stdin_fd_ < 0) return false;
    std::string data = line + "\n";
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(stdin_fd_, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Body of the reader thread, which owns both descriptors and closes them. It ends when both pipes
// have ended, when wake_fd_ turns readable or when poll fails.
void PeerProcess::read_output(int out_fd, int err_fd) {
    std::string line_buf;
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        int n = ::poll(fds, 3, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents) break;  // stop() gave up waiting for the end
        for (auto& p : fds) {
            if (p.fd == wake_fd_) continue;
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(p.fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open_fds;
                continue;
            }
            if (p.fd == err_fd) {
                std::lock_guard lock(mutex_);
                stderr_tail_.append(buf, static_cast<size_t>(got));
                // Drops the oldest bytes: 4000 held plus 300 new make 4300, so the first 204 go.
                if (stderr_tail_.size() > kStderrTail) stderr_tail_.erase(0, stderr_tail_.size() - kStderrTail);
                continue;
            }
            line_buf.append(buf, static_cast<size_t>(got));
            size_t pos;
            // One read may hold several lines or a piece of one. Given ab, a line feed and cd, the
            // handler gets ab, while cd waits in line_buf for its line feed.
            while ((pos = line_buf.find('\n')) != std::string::npos) {
                std::string line = line_buf.substr(0, pos);
                line_buf.erase(0, pos + 1);
                if (on_line_) on_line_(line);
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) ::close(fds[i].fd);
    // Runs before reader_done_ is set, so a stop() that waits for the reader returns after
    // on_exit_ has finished.
    if (on_exit_) on_exit_();
    std::lock_guard lock(mutex_);
    reader_done_ = true;
    reader_ended_.notify_all();
}

void PeerProcess::stop() {
    int pid;
    {
        std::lock_guard lock(mutex_);
        // Taking the id out under the lock lets a single call signal and reap. A later call finds
        // -1 and cannot hit a process that has reused the number.
        pid = pid_;
        pid_ = -1;
        if (stdin_fd_ >= 0) ::close(stdin_fd_);  // a peer may also quit when its input closes
        stdin_fd_ = -1;
    }
    // A negative id addresses the whole group, whose number is the child's own id because start()
    // asked for a new group.
    if (pid > 0) {
        ::kill(-pid, SIGTERM);
        if (!reap(pid, std::chrono::seconds(3))) {
            ::kill(-pid, SIGKILL);
            reap(pid, std::chrono::seconds(10));
        }
        // Anything left in its group goes too, so the output pipes reach their end.
        ::kill(-pid, SIGKILL);
    }
    // A thread cannot join itself, so stop() called from a handler skips this part.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        // A process that left the group (a daemon the peer started) may hold
        // the pipes open for good: then the reader stops without their end.
        std::unique_lock lock(mutex_);
        if (!reader_ended_.wait_for(lock, std::chrono::seconds(10), [&] { return reader_done_; })) {
            std::fprintf(stderr, "%s: its output stayed open after it ended; no longer read\n", name_.c_str());
            const uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
        }
        // The reader's last step takes this lock, so joining while holding it would hang.
        lock.unlock();
        reader_.join();
    }
    if (wake_fd_ >= 0) ::close(wake_fd_);
    wake_fd_ = -1;
}

std::string PeerProcess::stderr_tail() const {
    std::lock_guard lock(mutex_);
    std::string tail = stderr_tail_;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    return tail;
}

}  // namespace tarvo::testing
