// Time to the first picture: opens one stream of a real RTSP server (25 fps,
// a key frame every second) with stream::open, again and again, and measures
// how long each open takes until its first picture is in the slot. Opens
// start at a random moment within the key-frame interval, so the wait for
// the next key frame is spread over it as a user's would be.
//
//   first_picture_bench [--opens K] [--streams 704x480/h264,1920x1080/h265]
//
// Per kind of stream it prints the median and 95th percentile of the whole
// time and of its parts: each RTSP request (DESCRIBE, SETUP and PLAY of a
// separate client, measured between the opens), the wait from stream::open
// until the first key frame was received, and from its arrival until its
// picture was in the slot (decoder start-up and decoding). The load average
// is printed before and after.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "served.h"
#include "platform/async/task.h"
#include "platform/log.h"
#include "platform/rtsp/session.h"
#include "stream/runtime.h"
#include "stream/session.h"
#include "stream/stream.h"
#include "support/rtsp_server.h"


namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::median;
using bench::percentile;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The arrival of the first access unit the current open's decoder took.
std::mutex g_lock;
std::optional<Clock::time_point> g_key_frame;

void on_arrival(const stream::FrameSlot*, std::int64_t index, Clock::time_point received) {
    std::lock_guard lock(g_lock);
    if (index == 0 && !g_key_frame) g_key_frame = received;
}

struct Open {
    double total_ms = 0, key_frame_ms = 0, decode_ms = 0;
};

// One open until the first picture (at most 20 s); nullopt when none came.
std::optional<Open> open_once(const stream::StreamSpec& spec) {
    {
        std::lock_guard lock(g_lock);
        g_key_frame.reset();
    }
    std::mutex m;
    std::condition_variable shown;
    std::optional<Clock::time_point> picture;
    auto start = Clock::now();
    auto s = stream::open(spec);
    auto watch = s->slot()->on_change([&](bool) {
        std::lock_guard lock(m);
        if (!picture && s->slot()->latest()) {
            picture = Clock::now();
            shown.notify_all();
        }
    });
    std::unique_lock lock(m);
    bool ok = shown.wait_for(lock, 20s, [&] { return picture.has_value(); });
    auto at = picture;
    lock.unlock();
    watch.reset();
    s.reset();  // the last holder: the session ends
    if (!ok) return std::nullopt;
    std::lock_guard probe(g_lock);
    Open o;
    o.total_ms = ms(*at - start);
    if (g_key_frame) {
        o.key_frame_ms = ms(*g_key_frame - start);
        o.decode_ms = ms(*at - *g_key_frame);
    }
    return o;
}

// The times DESCRIBE, SETUP and PLAY of one client take, in milliseconds.
using Requests = std::array<double, 3>;

boost::asio::awaitable<tarvo::Result<Requests>> requests(std::string url) {
    auto ex = co_await boost::asio::this_coro::executor;
    Requests took{};
    auto t = Clock::now();
    auto lap = [&](int i) { took[i] = ms(Clock::now() - t), t = Clock::now(); };
    // A named argument: a braced temporary in a co_await expression is
    // destroyed twice by GCC 12.
    tarvo::rtsp::SessionOptions options;
    auto s = co_await tarvo::rtsp::Session::describe(ex, url, std::move(options));
    if (!s) co_return s.error();
    lap(0);
    if (auto r = co_await s.value()->setup(0); !r) co_return r.error();
    lap(1);
    if (auto r = co_await s.value()->play(); !r) co_return r.error();
    lap(2);
    co_return took;
}

std::optional<Requests> requests_once(const std::string& url) {
    auto joined = tarvo::async::block_on(stream::RUNTIME->executor(), requests(url));
    if (!joined.is_completed() || !joined.value()) return std::nullopt;
    return joined.value().value();
}

void print(const char* what, const std::vector<double>& v) {
    std::printf("  %-36s median %7.0f ms   p95 %7.0f ms\n", what, median(v), percentile(v, 0.95));
}

}  // namespace

int main(int argc, char** argv) {
    tarvo::log::init();  // TARVO_LOG
    int opens = 40;
    std::vector<bench::Kind> kinds = bench::parse_kinds("704x480/h264,1920x1080/h265");
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--opens") opens = std::max(1, std::atoi(value.c_str()));
        else if (key == "--streams") kinds = bench::parse_kinds(value);
    }
    stream::set_arrival_probe(on_arrival);
    std::printf("%d opens per stream, 25 fps, a key frame every 1000 ms (goal: at most 1300 ms)\n", opens);
    std::printf("load average before: %s\n", bench::load_average().c_str());
    std::mt19937 random(12345);

    for (const bench::Kind& kind : kinds) {
        auto server = bench::serve(kind);
        if (!server) return 1;
        const std::string url = server->url();
        // Every open joins a running stream (bench::Primer).
        std::optional<bench::Primer> primer(std::in_place, url);
        server->wait_connections(1, 10s);
        std::this_thread::sleep_for(2s);

        std::vector<double> total, key_frame, decode;
        std::array<std::vector<double>, 3> requests;
        int failed = 0;
        const stream::StreamSpec spec{url, "", ""};
        for (int i = 0; i < opens; ++i) {
            // The requests first: the server may hold a PLAY answer until a
            // key frame, and the open must not start in step with it.
            if (auto r = requests_once(url))
                for (size_t k = 0; k < r->size(); ++k) requests[k].push_back((*r)[k]);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
            auto o = open_once(spec);
            if (!o) {
                ++failed;
                continue;
            }
            total.push_back(o->total_ms);
            key_frame.push_back(o->key_frame_ms);
            decode.push_back(o->decode_ms);
        }
        primer.reset();

        std::printf("\n%s: %zu opens with a picture, %d without\n", kind.name().c_str(), total.size(), failed);
        print("stream::open to first picture", total);
        print("  DESCRIBE (separate client)", requests[0]);
        print("  SETUP (separate client)", requests[1]);
        print("  PLAY (separate client)", requests[2]);
        print("  stream::open to key frame received", key_frame);
        print("  key frame received to picture", decode);
        std::fflush(stdout);
    }
    std::printf("\nload average after: %s\n", bench::load_average().c_str());
    stream::set_arrival_probe(nullptr);
    return 0;
}
