// The event benchmark's device peer: N devices' HTTP CGI paths on
// 127.0.0.1, a port each, without authentication, all served by one thread
// so cheaply that the program, not the peer, is what the benchmark measures.
//   /cgi-bin/snapshot.cgi...      one JPEG (a test pattern, 320x180 or
//                                 --picture WxH) made once at start, padded
//                                 with zero bytes to --snapshot-bytes N when
//                                 that is larger, as a camera's big picture;
//                                 --picture dc:WxH is a grey progressive
//                                 JPEG holding only its DC scan, which
//                                 costs 6 bits per 16x16 pixels, so a huge
//                                 picture takes a few MB
//   /cgi-bin/eventManager.cgi...  a chunked multipart event stream: a
//                                 heartbeat part every 5 s, timed events and
//                                 EVENT parts
//   anything else                 404
// Every connection carries one request (the program opens one per request).
//
// Output: "PORTS <port>..." once listening; "STREAM OPEN" and
// "STREAM CLOSED" around every event stream; "OK" after every command.
// Commands on standard input, one per line:
//   EVENT <text>  an event part holding the text, on every open stream
//   RATE <n>      every stream sends n events a second (0: none), each
//                 "Code=T<CLOCK_MONOTONIC ns when sent>;action=Start;index=0";
//                 device i of N starts i/N of a period late, so the devices'
//                 events are spread evenly over time, not sent in bursts
//   PAD <n>       the timed events' codes carry n more bytes after the
//                 stamp ("T<ns>_xxx..."), as a device sending long codes
//   SNAPSHOTS answer [ms]|hang
//                 snapshot requests are answered (the default), after ms
//                 milliseconds as a camera takes its time to make a
//                 picture, or held unanswered until the client leaves
//   STATS         "STATS <sent> <lag median> <p99> <max> <snapshots>
//                 <answer median> <p99> <max> <cpu> <asked> <held peak>"
//                 (times in ms) for the time since the start or CLEAR: timed
//                 events sent, how late each was sent after it was due,
//                 snapshots answered, each one's time from accepting its
//                 connection to its answer written, the peer's own CPU time,
//                 snapshot requests received, and the most held at once
//                 (received and not answered yet, held or being made)
//   CLEAR         STATS counts from here
// Exits when its standard input closes.
//
//   device_peer --devices N [--picture [dc:]WxH] [--snapshot-bytes N]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "figures.h"

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kHeartbeat = std::chrono::seconds(5);

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string part(const std::string& text) {
    return "--myboundary\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" +
           text + "\r\n\r\n";
}

std::string chunk(const std::string& data) {
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// The picture every snapshot gets, made by ffmpeg once; `size` is "WxH".
std::string make_jpeg(const std::string& size) {
    const std::string command = "/usr/bin/ffmpeg -loglevel error -f lavfi -i testsrc2=s=" + size +
                                " -frames:v 1 -q:v 4 -f mjpeg - </dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A progressive JPEG of `width` x `height` (each at most 65535) with a
// single scan, the DC one of all three components (4:2:0), every block
// grey: a one-bit Huffman code per block. A decoder that keeps every
// coefficient of a progressive picture needs 128 bytes per 8x8 block.
std::string dc_only_jpeg(unsigned width, unsigned height) {
    auto be16 = [](std::string& out, unsigned v) {
        out += static_cast<char>(v >> 8 & 0xff);
        out += static_cast<char>(v & 0xff);
    };
    std::string out = "\xff\xd8";
    out += "\xff\xdb";  // one quantisation table of ones
    be16(out, 67);
    out += '\0';
    out.append(64, '\1');
    out += "\xff\xc2";  // progressive frame, Y 2x2, Cb and Cr 1x1
    be16(out, 17);
    out += '\x08';
    be16(out, height);
    be16(out, width);
    out += '\x03';
    out += std::string("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
    out += "\xff\xc4";  // DC table 0: the code "0" for a difference of 0
    be16(out, 20);
    out += '\0';
    out += '\1';
    out.append(15, '\0');
    out += '\0';
    out += "\xff\xda";  // the DC scan of all three components
    be16(out, 12);
    out += std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 10);
    const std::uint64_t mcus = std::uint64_t{(width + 15) / 16} * ((height + 15) / 16);
    const std::uint64_t bits = mcus * 6;
    out.append(bits / 8, '\0');
    if (bits % 8) out += static_cast<char>(0xff >> (bits % 8));  // padded with ones
    out += "\xff\xd9";
    return out;
}

// The picture of --picture: "WxH" made by ffmpeg, "dc:WxH" by dc_only_jpeg.
std::string make_picture(const std::string& picture) {
    if (!picture.starts_with("dc:")) return make_jpeg(picture);
    unsigned w = 0, h = 0;
    if (std::sscanf(picture.c_str() + 3, "%ux%u", &w, &h) != 2 || w == 0 || h == 0 || w > 65535 || h > 65535)
        return "";
    return dc_only_jpeg(w, h);
}

struct Stream {
    explicit Stream(tcp::socket s, int device) : socket(std::move(s)), wake(socket.get_executor()), device(device) {}
    tcp::socket socket;
    asio::steady_timer wake;  // cancelled when there is something new to send
    int device;
    std::vector<std::string> pending;  // EVENT texts not sent yet
};

class Peer {
public:
    Peer(asio::io_context& io, int devices, const std::string& picture, std::size_t snapshot_bytes)
        : io_(io), devices_(devices), jpeg_(make_picture(picture)) {
        if (!jpeg_.empty() && jpeg_.size() < snapshot_bytes) jpeg_.resize(snapshot_bytes, '\0');
    }

    bool listen() {
        if (jpeg_.empty()) {
            std::fprintf(stderr, "ffmpeg made no picture\n");
            return false;
        }
        std::string ports = "PORTS";
        for (int i = 0; i < devices_; ++i) {
            tcp::acceptor acceptor(io_);
            boost::system::error_code ec;
            tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
            acceptor.open(at.protocol(), ec);
            if (!ec) acceptor.bind(at, ec);
            if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
            if (ec) {
                std::fprintf(stderr, "listen: %s\n", ec.message().c_str());
                return false;
            }
            ports += " " + std::to_string(acceptor.local_endpoint().port());
            asio::co_spawn(io_, accept(std::move(acceptor), i), asio::detached);
        }
        say(ports);
        return true;
    }

    // Runs on the I/O thread.
    void command(const std::string& line) {
        const auto space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        if (name == "EVENT") {
            for (Stream* s : streams_) {
                s->pending.push_back(arg);
                s->wake.cancel();
            }
        } else if (name == "RATE") {
            rate_ = std::atof(arg.c_str());
            rate_from_ = Clock::now();
            for (Stream* s : streams_) s->wake.cancel();
        } else if (name == "PAD") {
            pad_ = std::string(std::strtoull(arg.c_str(), nullptr, 10), 'x');
            if (!pad_.empty()) pad_.insert(0, "_");
        } else if (name == "SNAPSHOTS") {
            hang_ = arg == "hang";
            answer_after_ = std::chrono::milliseconds(hang_ ? 0 : std::atoi(arg.substr(arg.find(' ') + 1).c_str()));
        } else if (name == "STATS") {
            const double cpu = bench::cpu_seconds_self() * 1e3;
            char text[256];
            std::snprintf(text, sizeof text, "STATS %ld %.2f %.2f %.2f %zu %.2f %.2f %.2f %.1f %ld %ld", sent_,
                          bench::percentile(lags_, 0.5), bench::percentile(lags_, 0.99), bench::percentile(lags_, 1),
                          answers_.size(), bench::percentile(answers_, 0.5), bench::percentile(answers_, 0.99),
                          bench::percentile(answers_, 1), cpu - cpu_at_clear_, asked_, held_peak_);
            say(text);
        } else if (name == "CLEAR") {
            sent_ = 0;
            lags_.clear();
            answers_.clear();
            cpu_at_clear_ = bench::cpu_seconds_self() * 1e3;
            asked_ = 0;
            held_peak_ = held_;
        }
        say("OK");
    }

private:
    static void say(const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    awaitable<void> accept(tcp::acceptor acceptor, int device) {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
            if (ec) continue;  // e.g. out of descriptors for a moment
            asio::co_spawn(io_, serve(std::move(socket), device), asio::detached);
        }
    }

    awaitable<void> serve(tcp::socket socket, int device) {
        const auto accepted = Clock::now();
        asio::streambuf head;
        auto [ec, n] = co_await asio::async_read_until(socket, head, "\r\n\r\n", use_tuple);
        if (ec) co_return;
        std::string line(asio::buffers_begin(head.data()), asio::buffers_begin(head.data()) + static_cast<long>(n));
        line = line.substr(0, line.find("\r\n"));
        // "GET <path> HTTP/1.1"
        const auto start = line.find(' ') + 1;
        const std::string path = line.substr(start, line.find(' ', start) - start);
        if (path.starts_with("/cgi-bin/eventManager.cgi")) {
            co_await stream(std::move(socket), device);
            co_return;
        }
        if (path.starts_with("/cgi-bin/snapshot.cgi")) {
            ++asked_;
            held_peak_ = std::max(held_peak_, ++held_);
            if (hang_) {
                char sink[512];
                for (;;) {
                    auto [rec, got] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
                    if (rec) break;
                }
                --held_;
                co_return;
            }
            if (answer_after_.count() > 0) {
                asio::steady_timer making(socket.get_executor(), answer_after_);
                co_await making.async_wait(use_tuple);
            }
            --held_;
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                       std::to_string(jpeg_.size()) + "\r\nConnection: close\r\n\r\n";
            std::vector<asio::const_buffer> out{asio::buffer(answer), asio::buffer(jpeg_)};
            auto [wec, written] = co_await asio::async_write(socket, out, use_tuple);
            if (!wec) answers_.push_back(ms(Clock::now() - accepted));
            co_return;
        }
        const std::string missing =
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(missing), use_tuple);
    }

    // When stream `device` sends its next timed event, given the rate now.
    std::optional<Clock::time_point> first_due(int device) const {
        if (rate_ <= 0) return std::nullopt;
        const auto period = std::chrono::duration<double>(1 / rate_);
        return rate_from_ + std::chrono::duration_cast<Clock::duration>(period * device / devices_);
    }

    awaitable<void> stream(tcp::socket socket, int device) {
        Stream s(std::move(socket), device);
        streams_.push_back(&s);
        say("STREAM OPEN");
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n"
            "Transfer-Encoding: chunked\r\n\r\n";
        auto [ec, n] = co_await asio::async_write(s.socket, asio::buffer(head), use_tuple);
        auto beat = Clock::now() + kHeartbeat;
        double rate = rate_;
        auto rate_from = rate_from_;
        std::optional<Clock::time_point> due = first_due(device);
        while (!ec) {
            if (rate != rate_ || rate_from != rate_from_) {
                rate = rate_, rate_from = rate_from_;
                due = first_due(device);
            }
            const auto now = Clock::now();
            std::string out;
            for (const std::string& text : s.pending) out += part(text);
            s.pending.clear();
            if (due && now >= *due) {
                lags_.push_back(ms(now - *due));
                out += part("Code=T" + std::to_string(bench::monotonic_ns()) + pad_ + ";action=Start;index=0");
                ++sent_;
                *due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
            }
            if (now >= beat) {
                out += part("Heartbeat");
                beat = now + kHeartbeat;
            }
            if (!out.empty()) {
                std::tie(ec, n) = co_await asio::async_write(s.socket, asio::buffer(chunk(out)), use_tuple);
                continue;
            }
            s.wake.expires_at(due ? std::min(*due, beat) : beat);
            co_await s.wake.async_wait(use_tuple);  // cancelled: something to send
        }
        std::erase(streams_, &s);
        say("STREAM CLOSED");
    }

    asio::io_context& io_;
    int devices_;
    std::string jpeg_;
    std::vector<Stream*> streams_;
    double rate_ = 0;
    Clock::time_point rate_from_;
    std::string pad_;  // after each timed event's stamp
    long sent_ = 0;
    std::vector<double> lags_, answers_;
    double cpu_at_clear_ = 0;
    bool hang_ = false;
    std::chrono::milliseconds answer_after_{0};
    long asked_ = 0, held_ = 0, held_peak_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int devices = 1;
    std::string picture = "320x180";
    std::size_t snapshot_bytes = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--devices") devices = std::atoi(argv[i + 1]);
        else if (name == "--snapshot-bytes") snapshot_bytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (name == "--picture") {
            const std::string value = argv[i + 1];
            const std::string size = value.starts_with("dc:") ? value.substr(3) : value;
            if (size.find_first_not_of("0123456789x") == std::string::npos) picture = value;
        }
    }
    asio::io_context io;
    Peer peer(io, devices, picture, snapshot_bytes);
    if (devices < 1 || !peer.listen()) return 1;
    auto work = asio::make_work_guard(io);
    std::thread commands([&] {
        for (std::string line; std::getline(std::cin, line);) asio::post(io, [&peer, line] { peer.command(line); });
        asio::post(io, [&io] { io.stop(); });
    });
    io.run();
    commands.join();
    return 0;
}
