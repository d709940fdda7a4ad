/*
 * Relays RTSP between clients and a server on loopback, so that a test can pause, cut, thin out or
 * replace a stream while the client stays connected. One thread in run() owns the socket pairs and
 * their buffers; other threads leave requests in fields guarded by mutex_ and write to an eventfd
 * where a sleeping poll must notice. Bytes from the server are cut into whole packets and messages
 * by forward_units, while bytes from the client pass unexamined. switch_server does its slow part,
 * playing the new streams, on the caller's thread, then blocks until run() has answered.
 */
#include "stream/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvo::testing {

namespace {

// Returns a connected socket that the caller must close, or -1.
int connect_loopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send() may take only part of the data, so the loop advances until all is out. MSG_NOSIGNAL turns
// a closed peer into a false return; without it SIGPIPE would end the process.
bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Sends one RTSP request and reads its response (headers and body). Bytes
// that follow the response (interleaved packets after PLAY) go to `rest`.
Result<std::string> exchange(int fd, const std::string& request, std::string& rest) {
    if (!write_all(fd, request.data(), request.size())) return Error("relay: send failed");
    std::string in;
    char buffer[8192];
    for (;;) {
        if (auto end = in.find("\r\n\r\n"); end != std::string::npos) {
            size_t length = 0;
            // A match beyond the header's end belongs to the body and is ignored. 15 is the length
            // of "Content-Length:".
            if (auto k = in.find("Content-Length:"); k != std::string::npos && k < end)
                length = std::strtoul(in.c_str() + k + 15, nullptr, 10);
            // With the blank line at 100 and a length of 50, the response is 154 bytes; if 200
            // have arrived, the last 46 go to `rest`. If fewer than 154 have arrived, reading goes
            // on.
            if (in.size() >= end + 4 + length) {
                rest = in.substr(end + 4 + length);
                in.resize(end + 4 + length);
                if (in.rfind("RTSP/1.0 200", 0) != 0) return Error("relay: " + in.substr(0, in.find('\r')));
                return in;
            }
        }
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return Error("relay: connection closed");
        in.append(buffer, static_cast<size_t>(n));
    }
}

// Searching for the name after a line break keeps it from matching inside another line. The match
// is case-sensitive, and a missing header gives an empty string.
std::string header(const std::string& response, const std::string& name) {
    auto k = response.find("\r\n" + name + ":");
    if (k == std::string::npos) return {};
    auto from = response.find_first_not_of(' ', k + name.size() + 3);
    return response.substr(from, response.find("\r\n", from) - from);
}

// Plays the stream of the server on `port` over a new connection; its
// packets start arriving on the returned socket (the first ones in `rest`).
Result<int> play_from(uint16_t port, std::string& rest) {
    int fd = connect_loopback(port);
    if (fd < 0) return Error("relay: cannot connect to the new server");
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/cam/realmonitor?channel=1&subtype=0";
    // Closes the socket on each failure after connecting; on success it passes to the caller.
    auto fail = [&](Error e) -> Result<int> {
        ::close(fd);
        return e;
    };
    auto described = exchange(fd, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n", rest);
    if (!described) return fail(described.error());
    std::string base = header(*described, "Content-Base");
    if (base.empty()) base = url;
    auto video = described->find("m=video");
    // The search starts at the video section, so a control line of the whole session or of an
    // earlier audio section is not taken.
    auto control_at = video == std::string::npos ? video : described->find("a=control:", video);
    if (control_at == std::string::npos) return fail(Error("relay: no video control"));
    std::string control = described->substr(control_at + 10, described->find("\r\n", control_at) - control_at - 10);
    // The control value may be a full URL or relative to the base: "track1" on a base ending in
    // "/cam" becomes "/cam/track1".
    std::string setup_url = control.rfind("rtsp://", 0) == 0 ? control
                            : base + (base.ends_with("/") ? "" : "/") + control;
    // Asks for RTP on channel 0, the channel whose packets forward_units can drop.
    auto set_up = exchange(fd, "SETUP " + setup_url + " RTSP/1.0\r\nCSeq: 2\r\n"
                               "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n", rest);
    if (!set_up) return fail(set_up.error());
    std::string session = header(*set_up, "Session");
    // Cuts parameters off the session id: "1234;timeout=60" becomes "1234".
    session = session.substr(0, session.find(';'));
    auto played = exchange(fd, "PLAY " + base + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\n\r\n", rest);
    if (!played) return fail(played.error());
    return fd;
}

}  // namespace

Result<std::unique_ptr<Relay>> Relay::start(uint16_t server_port) {
    std::unique_ptr<Relay> relay(new Relay());
    relay->server_port_ = server_port;
    relay->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (relay->listen_fd_ < 0) return Error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is left at 0, so the system picks a free one and getsockname reads it back for
    // url().
    if (::bind(relay->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(relay->listen_fd_, 16) != 0 ||
        ::getsockname(relay->listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return Error(std::string("relay listen: ") + std::strerror(errno));
    }
    relay->port_ = ntohs(addr.sin_port);
    relay->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (relay->wake_fd_ < 0) return Error(std::string("eventfd: ") + std::strerror(errno));
    // Started last, because run() uses both descriptors without locking. The raw pointer stays
    // valid: the relay lives on the heap and its destructor joins the thread.
    relay->thread_ = std::thread([r = relay.get()] { r->run(); });
    return relay;
}

// The flag must be set before the wake, or the loop could go back to sleep. The descriptors are
// closed only after the join, since run() polls them.
Relay::~Relay() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::string Relay::url() const {
    return "rtsp://127.0.0.1:" + std::to_string(port_) + "/cam/realmonitor?channel=1&subtype=0";
}

// Read when a connection is accepted, so pairs already running are unaffected and no wake is
// needed.
void Relay::set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void Relay::pause(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    // The poll has no timeout and would otherwise go on with the descriptors chosen under the old
    // setting.
    wake();
}

// Adds to what is still to be dropped; the count is shared by all pairs.
void Relay::drop_packets(int count) {
    std::lock_guard lock(mutex_);
    drop_ += count;
}

// `pending` starts at a unit boundary. `at` is the start of the next unit and `out_from` the start
// of the bytes not yet copied out. With three packets of 100 bytes, the second dropped, and 30
// bytes of a fourth, `out` gets bytes 0-99 and 200-299 and the 30 stay for the next call. Returns
// false only when writing to the client fails.
bool Relay::forward_units(Pair& p) {
    std::string& b = p.pending;
    size_t at = 0, out_from = 0;
    std::string out;
    for (;;) {
        size_t rest = b.size() - at;
        if (rest == 0) break;
        size_t unit;
        bool drop = false;
        if (b[at] == '$') {
            if (rest < 4) break;
            // An interleaved packet is '$', a channel byte, a 16-bit big-endian length and the
            // payload. Length bytes 0x05 0xA0 mean 1440, so the unit is 1444 bytes.
            unit = 4 + ((static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]));
            if (rest < unit) break;
            if (b[at + 1] == 0) {
                std::lock_guard lock(mutex_);
                if (drop_ > 0) --drop_, drop = true;
            }
        } else {
            auto end = b.find("\r\n\r\n", at);
            if (end == std::string::npos) break;
            size_t length = 0;
            std::string_view head(b.data() + at, end - at);
            for (std::string_view key : {"Content-Length:", "content-length:", "Content-length:"}) {
                // atoi may look beyond the end of `head`, but that points into b, so it stops at
                // the line's CR or the following bytes.
                if (auto k = head.find(key); k != std::string_view::npos) length = std::atoi(head.data() + k + key.size());
            }
            unit = end + 4 - at + length;
            if (rest < unit) break;
        }
        if (drop) {
            out.append(b, out_from, at - out_from);
            out_from = at + unit;
        }
        at += unit;
    }
    out.append(b, out_from, at - out_from);
    b.erase(0, at);
    return out.empty() || write_all(p.client, out.data(), out.size());
}

Result<void> Relay::switch_server(uint16_t port) {
    // The new server's streams are played here, off the relay's thread: the
    // old server's packets keep flowing while the new one makes its stream,
    // which can take seconds on a loaded machine.
    size_t count;
    {
        std::lock_guard lock(mutex_);
        count = live_pairs_;
    }
    std::vector<Upstream> ready;
    for (size_t i = 0; i < count; ++i) {
        Upstream u;
        auto fd = play_from(port, u.rest);
        if (!fd) {
            for (auto& r : ready) ::close(r.fd);
            return fd.error();
        }
        u.fd = *fd;
        ready.push_back(std::move(u));
    }
    std::unique_lock lock(mutex_);
    // Cleared before the request is posted, so the answer to an earlier switch cannot end the wait
    // below.
    switched_.reset();
    switch_to_ = port;
    switch_streams_ = std::move(ready);
    lock.unlock();
    wake();
    lock.lock();
    // The predicate also covers an answer given before this thread begins to wait.
    switched_cv_.wait(lock, [&] { return switched_.has_value(); });
    return *switched_;
}

void Relay::end_all() {
    {
        std::lock_guard lock(mutex_);
        end_requested_ = true;
    }
    wake();
}

std::vector<std::chrono::steady_clock::time_point> Relay::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

// An eventfd adds up its writes, so several wakes before the next poll merge into one. The result
// can be ignored: a counter too full to take more is already readable.
void Relay::wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
}

// Each turn takes the posted requests, applies them, polls, accepts, moves data and finally
// removes closed pairs. Pairs are touched by this thread alone and need no lock.
void Relay::run() {
    std::vector<Pair> pairs;
    std::vector<char> buffer(64 * 1024);

    auto close_pair = [](Pair& p) {
        if (p.client >= 0) ::close(p.client);
        if (p.server >= 0) ::close(p.server);
        // A client of -1 marks the pair for removal at the end of the turn.
        p.client = p.server = -1;
    };
    // FIN to the client, server side closed; the client is drained until it
    // closes too, so no unread bytes turn the close into a reset.
    auto end_pair = [](Pair& p) {
        if (p.ending) return;
        ::shutdown(p.client, SHUT_WR);
        if (p.server >= 0) ::close(p.server);
        p.server = -1;
        p.ending = true;
    };

    for (;;) {
        bool paused, end_now;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            paused = paused_;
            end_now = std::exchange(end_requested_, false);
        }
        if (end_now) {
            for (auto& p : pairs) end_pair(p);
        }
        uint16_t switch_to;
        std::vector<Upstream> ready;
        {
            std::lock_guard lock(mutex_);
            // The port and its streams are taken under one lock so that they belong to the same
            // request; port 0 means there is none.
            switch_to = std::exchange(switch_to_, 0);
            ready = std::exchange(switch_streams_, {});
        }
        if (switch_to != 0) {
            Result<void> done;
            size_t next = 0;
            for (auto& p : pairs) {
                if (p.ending) continue;
                Upstream u;
                if (next < ready.size()) {
                    u = std::move(ready[next++]);
                } else {  // accepted while switch_server played the others
                    auto fd = play_from(switch_to, u.rest);
                    if (!fd) {
                        done = fd.error();
                        break;
                    }
                    u.fd = *fd;
                }
                ::close(p.server);
                p.server = u.fd;
                // Whole units of the old server are out; its unfinished one
                // is cut, and the new server's stream starts afresh.
                p.pending = std::move(u.rest);
                // The client's later requests name its session with the old server, which the new
                // one does not know, so they are read and discarded from here on.
                p.mute_client = true;
                // The bytes read after PLAY may already hold whole packets, and poll would not
                // announce those.
                if (!forward_units(p)) end_pair(p);
            }
            for (; next < ready.size(); ++next) ::close(ready[next].fd);  // their connections ended meanwhile
            std::lock_guard lock(mutex_);
            server_port_ = switch_to;
            switched_ = done;
            switched_cv_.notify_all();
        }

        // A pair accepted below waits for the next poll: only these have
        // entries in fds.
        const size_t polled = pairs.size();
        std::vector<pollfd> fds;
        fds.push_back({wake_fd_, POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        for (auto& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            // poll ignores negative descriptors. While paused, the server's data waits in the
            // socket buffers and its close goes unnoticed. The entry is kept so that pair i stays
            // at 2 + 2i and 3 + 2i.
            fds.push_back({p.ending || paused ? -1 : p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            uint64_t v;
            // Resets the eventfd; otherwise each poll would return at once.
            [[maybe_unused]] auto n = ::read(wake_fd_, &v, sizeof v);
        }
        if (fds[1].revents & POLLIN) {
            int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Mode mode;
                {
                    std::lock_guard lock(mutex_);
                    accepted_.push_back(std::chrono::steady_clock::now());
                    mode = mode_;
                }
                uint16_t server_port;
                {
                    std::lock_guard lock(mutex_);
                    server_port = server_port_;
                }
                // In any mode but forward, and when the server cannot be reached, the client is
                // accepted and closed at once; the attempt is still listed in accepted_.
                int server = mode == Mode::forward ? connect_loopback(server_port) : -1;
                if (server < 0) {
                    ::close(client);
                } else {
                    pairs.push_back({client, server, false, {}, false});
                }
            }
        }
        for (size_t i = 0; i < polled; ++i) {
            Pair& p = pairs[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(p.client, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    close_pair(p);
                    // Both descriptors are gone, so the server half must be skipped.
                    continue;
                }
                if (!p.ending && !p.mute_client && !write_all(p.server, buffer.data(), static_cast<size_t>(n))) end_pair(p);
            }
            // The client half may have just ended the pair and closed the server, while s.revents
            // still dates from the poll.
            if (p.server >= 0 && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = ::recv(p.server, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    end_pair(p);
                } else {
                    p.pending.append(buffer.data(), static_cast<size_t>(n));
                    if (!forward_units(p)) end_pair(p);
                }
            }
        }
        // Removal waits until the loop is over, because erasing earlier would shift pairs against
        // their entries in fds.
        std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
        std::lock_guard lock(mutex_);
        // switch_server reads this to know how many streams to play, so pairs that are only being
        // drained are left out.
        live_pairs_ = static_cast<size_t>(std::count_if(pairs.begin(), pairs.end(), [](const Pair& p) { return !p.ending; }));
    }
    for (auto& p : pairs) close_pair(p);
}

}  // namespace tarvo::testing
