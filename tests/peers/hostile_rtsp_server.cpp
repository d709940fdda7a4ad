/*
 * Runs a scripted RTSP server on loopback, with one acceptor thread and one thread per connection.
 * accept_loop() starts serve() for each client; serve() reads requests through Connection, notes
 * them and picks the answer from the script, which is const and so needs no lock. The mutex guards
 * the request log, the accept times and the thread list. Stopping rests on one eventfd that is
 * written once and not read back: it stays readable, so every thread that polls it wakes up.
 */
#include "peers/hostile_rtsp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace tarvo::testing {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// CSeq is kept apart from the public Request because only the answer needs it.
struct Parsed {
    HostileRtspServer::Request request;
    std::string cseq;
};

}  // namespace

// One client connection: reads its requests, answers them and sends packets,
// giving up as soon as the client leaves or the server stops.
class HostileRtspServer::Connection {
public:
    // Takes ownership of fd and closes it on destruction, so returning from serve() hangs up.
    // stop_fd is only borrowed from the server.
    Connection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}
    ~Connection() { ::close(fd_); }

    // The next request; none once the client closed or the server stops.
    // Interleaved data from the client is skipped.
    std::optional<Parsed> read_request() {
        for (;;) {
            // Looks in the buffer before waiting: one receive can bring several requests, and
            // poll() would not report bytes already read.
            if (auto r = buffered()) return r;
            if (!wait(POLLIN, -1) || !receive()) return std::nullopt;
        }
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            if (!wait(POLLOUT, -1)) return false;
            // MSG_DONTWAIT keeps a full socket buffer from blocking here, where a stop could not
            // interrupt it; the waiting is left to poll(). MSG_NOSIGNAL turns a write to a
            // departed client into an error instead of SIGPIPE.
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            // A send may take only part of the bytes; the loop goes on with the rest.
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // One byte a second; false once the client left or the server stops.
    bool drip(std::string_view bytes) {
        for (char c : bytes) {
            if (!send(std::string_view(&c, 1))) return false;
            // The pause doubles as the stop check, so a long answer does not hold up the
            // destructor.
            if (stopped(1000)) return false;
        }
        return true;
    }

    bool interleaved(const std::vector<std::uint8_t>& packet) {
        // The four-byte frame header is '$', channel 0 and the size in big-endian order: 300 bytes
        // give 01 2c. The size has 16 bits, so a packet may hold at most 65535 bytes.
        std::string frame = {'$', 0, static_cast<char>(packet.size() >> 8), static_cast<char>(packet.size() & 0xff)};
        frame.append(packet.begin(), packet.end());
        return send(frame);
    }

    // Waits `ms`, answering what the client asks meanwhile (keep-alives);
    // false once the client left or tore the session down, or the server stops.
    bool idle(std::chrono::milliseconds ms, HostileRtspServer& server) {
        // A fixed deadline, so requests answered in between do not lengthen the wait.
        auto until = std::chrono::steady_clock::now() + ms;
        for (;;) {
            // Empties the buffer before polling, for the same reason as read_request(). These
            // requests bypass serve(), so they are noted here and get a plain 200 whatever the
            // script says.
            while (auto r = buffered()) {
                server.note(r->request);
                if (!reply(*r, "200 OK", {}, {})) return false;
                if (r->request.method == "TEARDOWN") return false;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            if (!wait(POLLIN, static_cast<int>(left.count()))) return false;
            // When the time runs out, wait() returns true with readable_ false; receiving then
            // would block. The next round finds no time left and returns true.
            if (readable_ && !receive()) return false;
        }
    }

    static std::string answer(const std::string& status, const std::vector<std::string>& headers,
                              const std::string& body, const std::string& cseq) {
        std::string out = "RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\n";
        for (const auto& h : headers) out += h + "\r\n";
        // Left out for an empty body, which tells the client that nothing follows the headers.
        if (!body.empty()) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return out + "\r\n" + body;
    }

    bool reply(const Parsed& r, const std::string& status, const std::vector<std::string>& headers,
               const std::string& body, Answer how = Answer::normal) {
        switch (how) {
        case Answer::normal: return send(answer(status, headers, body, r.cseq));
        // Silence counts as success, so the connection stays open and later requests are still
        // read.
        case Answer::never: return true;
        // Appending a digit changes the number: CSeq 3 is answered as 30.
        case Answer::wrong_cseq: return send(answer(status, headers, body, r.cseq + "0"));
        case Answer::drip: return drip(answer(status, headers, body, r.cseq));
        }
        return false;
    }

private:
    // Waits for the socket to become readable or writable; false when the
    // server stops or nothing came within `timeout_ms` (-1: no limit).
    bool wait(short events, int timeout_ms) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd_, events, 0}};
        // Cleared first, so a time-out cannot leave the value of an earlier call behind.
        readable_ = false;
        for (;;) {
            int n = ::poll(fds, 2, timeout_ms);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || fds[0].revents) return false;
            if (n == 0) return true;  // the time is up; nothing to read
            // Any event counts, including a hang-up or an error; the receive or send that follows
            // then finds out that the client left.
            readable_ = fds[1].revents != 0;
            return true;
        }
    }

    // Whether the server stopped within `ms`.
    bool stopped(int ms) {
        pollfd fd = {stop_fd_, POLLIN, 0};
        // A poll error also counts as stopped, so the caller gives up instead of running on
        // without its pause.
        return ::poll(&fd, 1, ms) != 0;
    }

    bool receive() {
        char tmp[4096];
        ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
        // An interrupted call read nothing but is no reason to hang up; the callers loop and wait
        // again.
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;
        buf_.append(tmp, static_cast<size_t>(n));
        return true;
    }

    // Takes one whole request off the front of buf_, dropping interleaved frames before it. An
    // incomplete frame or request stays in the buffer untouched, and parsing starts over once more
    // bytes are in.
    std::optional<Parsed> buffered() {
        for (;;) {
            if (!buf_.empty() && buf_[0] == '$') {
                if (buf_.size() < 4) return std::nullopt;
                // The casts to uint8_t keep bytes from 0x80 up from turning negative. Length bytes
                // 01 2c mean 300, so 304 bytes go with the header.
                size_t len = 4 + ((size_t(std::uint8_t(buf_[2])) << 8) | std::uint8_t(buf_[3]));
                if (buf_.size() < len) return std::nullopt;
                buf_.erase(0, len);
                continue;
            }
            auto end = buf_.find("\r\n\r\n");
            if (end == std::string::npos) return std::nullopt;
            // A view into buf_, so everything kept must be copied into p before the erase below.
            std::string_view head(buf_.data(), end);
            Parsed p;
            size_t body = 0;
            size_t line_end = head.find("\r\n");
            std::string_view first = head.substr(0, line_end);
            auto sp1 = first.find(' ');
            auto sp2 = first.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
            p.request.method = std::string(first.substr(0, sp1));
            if (sp1 != std::string_view::npos) p.request.uri = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
            // line_end is the line break before the header being read; npos means that the last
            // line is done. A line without a colon is skipped, and a repeated header overwrites
            // the earlier value.
            while (line_end != std::string_view::npos) {
                size_t next = head.find("\r\n", line_end + 2);
                std::string_view line = head.substr(line_end + 2, next == std::string_view::npos ? next : next - line_end - 2);
                line_end = next;
                auto colon = line.find(':');
                if (colon == std::string_view::npos) continue;
                std::string name = lower(trim(line.substr(0, colon)));
                std::string_view value = trim(line.substr(colon + 1));
                if (name == "cseq") p.cseq = std::string(value);
                if (name == "authorization") p.request.authorization = std::string(value);
                if (name == "content-length") body = std::strtoul(std::string(value).c_str(), nullptr, 10);
            }
            // The body is awaited and dropped with the head; left in place, it would be parsed as
            // the next request.
            if (buf_.size() < end + 4 + body) return std::nullopt;
            buf_.erase(0, end + 4 + body);
            return p;
        }
    }

    int fd_;
    int stop_fd_;
    bool readable_ = false;
    std::string buf_;
};

Result<std::unique_ptr<HostileRtspServer>> HostileRtspServer::start(Script script) {
    std::unique_ptr<HostileRtspServer> s(new HostileRtspServer(std::move(script)));
    s->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->listen_fd_ < 0) return Error(errno_text("socket")).context("hostile RTSP server");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 from the zeroed address lets the kernel pick a free one, and getsockname() reads it
    // back for url(). Servers can thus run side by side.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(s->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s->listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(s->listen_fd_, 64) != 0) {
        return Error(errno_text("listen")).context("hostile RTSP server");
    }
    s->port_ = ntohs(addr.sin_port);
    // Must exist before the acceptor starts, because that thread polls it and hands it on to the
    // connections.
    s->stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (s->stop_fd_ < 0) return Error(errno_text("eventfd")).context("hostile RTSP server");
    s->acceptor_ = std::thread([p = s.get()] { p->accept_loop(); });
    return s;
}

HostileRtspServer::~HostileRtspServer() {
    if (stop_fd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
    }
    // The acceptor goes first: it may still be adding to connections_, which the loop below walks
    // without the lock. The descriptors are closed last, once no thread polls them.
    if (acceptor_.joinable()) acceptor_.join();
    // The acceptor has ended: nobody adds connections any more.
    for (auto& t : connections_) t.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

std::string HostileRtspServer::url(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HostileRtspServer::Request> HostileRtspServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::chrono::steady_clock::time_point> HostileRtspServer::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

void HostileRtspServer::note(const Request& r) {
    std::lock_guard lock(mutex_);
    requests_.push_back(r);
}

void HostileRtspServer::accept_loop() {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[0].revents) return;
        int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // Held while the thread is added, so a new connection that calls note() waits until its
        // accept time is in the list.
        std::lock_guard lock(mutex_);
        accepted_.push_back(std::chrono::steady_clock::now());
        connections_.emplace_back([this, c] { serve(c); });
    }
}

void HostileRtspServer::serve(int fd) {
    Connection c(fd, stop_fd_);
    const Script& s = script_;
    while (auto r = c.read_request()) {
        note(r->request);
        const std::string& method = r->request.method;
        // Any non-empty Authorization passes unless reject_every_login is set; the credentials
        // themselves are not checked.
        if (!s.challenge.empty() && (r->request.authorization.empty() || s.reject_every_login)) {
            if (!c.reply(*r, "401 Unauthorized", {"WWW-Authenticate: " + s.challenge}, {})) return;
        } else if (method == "DESCRIBE") {
            std::string location = s.location.starts_with("/") ? url(s.location) : s.location;
            // Compares the whole URI, so a client that follows the redirect exactly gets the
            // description on its second DESCRIBE.
            if (!location.empty() && r->request.uri != location) {
                if (!c.reply(*r, "302 Moved Temporarily", {"Location: " + location}, {})) return;
                continue;
            }
            if (!c.reply(*r, s.describe_status, {"Content-Type: application/sdp"}, s.sdp, s.describe)) return;
        } else if (method == "SETUP") {
            if (!c.reply(*r, "200 OK", {"Session: H1;timeout=60", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}, {},
                         s.setup)) {
                return;
            }
        } else if (method == "PLAY") {
            // Sent ahead of the PLAY answer, so the client meets media frames while it still
            // expects a response.
            for (const auto& p : s.before_play)
                if (!c.interleaved(p)) return;
            if (!c.reply(*r, "200 OK", {"Session: H1"}, {}, s.play)) return;
            // Without a normal PLAY answer no media follows; the loop goes back to reading
            // requests.
            if (s.play != Answer::normal) continue;
            // Runs at least once, even without repeat. The check for an empty list prevents an
            // endless loop that would neither send nor wait.
            do {
                for (const auto& p : s.after_play)
                    if (!c.interleaved(p) || !c.idle(s.interval, *this)) return;
            } while (s.repeat && !s.after_play.empty());
            if (s.close_after_play) return;
        } else {
            // Other methods, such as OPTIONS, get a bare 200; after TEARDOWN the connection is
            // closed as well.
            if (!c.reply(*r, "200 OK", {}, {})) return;
            if (method == "TEARDOWN") return;
        }
    }
}

}  // namespace tarvo::testing
