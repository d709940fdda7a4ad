// Live streams under load: runs N session tasks of one real H.264 RTSP
// server (704x480 unless --size says otherwise) as stream::open does, then
// the same N streams through the ffmpeg command-line tool, and compares the
// CPU each spends per picture. Tarvo runs twice: with the decoder's slice
// threads sized by the picture (as shipped) and with cores + 1 of them (the
// decoder's former setting, libavcodec's own choice).
//
//   streams_bench [--seconds S] [--warmup S] [--counts 1,4,16] [--size WxH] [--ffmpeg PATH]
//
// For each N it prints pictures per second per stream, CPU seconds per
// picture, threads and resident memory per stream and the median time from
// an access unit's arrival to its picture in the slot; then ffmpeg's
// figures. The last lines are the CPU ratios sized/former threads and
// Tarvo/ffmpeg at the largest N.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "platform/async/task.h"
#include "stream/runtime.h"
#include "stream/session.h"
#include "support/rtsp_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::cpu_seconds_self;
using bench::median;

// Resident memory of a process in bytes (/proc/PID/statm).
double resident_bytes(const std::string& pid = "self") {
    std::ifstream statm("/proc/" + pid + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Threads of this process (/proc/self/task).
int thread_count() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// utime + stime of a process in seconds (/proc/PID/stat).
double cpu_seconds_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// --------------------------------------------------------------- latency

// Arrival times of the access units of one slot, by their number within
// the current decoder (the pts their pictures carry).
struct Arrivals {
    static constexpr size_t kRing = 512;
    std::mutex lock;
    std::array<std::pair<std::int64_t, Clock::time_point>, kRing> ring{};
    std::vector<double> latencies_ms;
    bool measuring = false;
};

std::mutex g_lock;
std::vector<std::pair<const stream::FrameSlot*, Arrivals*>> g_arrivals;

Arrivals* arrivals_of(const stream::FrameSlot* slot) {
    std::lock_guard lock(g_lock);
    for (auto& [s, a] : g_arrivals)
        if (s == slot) return a;
    return nullptr;
}

void on_arrival(const stream::FrameSlot* slot, std::int64_t index, Clock::time_point received) {
    if (Arrivals* a = arrivals_of(slot)) {
        std::lock_guard lock(a->lock);
        a->ring[static_cast<size_t>(index) % Arrivals::kRing] = {index, received};
    }
}

// ------------------------------------------------------------ the figures

struct Figures {
    double pictures_per_second_per_stream = 0;
    double cpu_seconds = 0;
    double cpu_per_picture = 0;
    double threads_per_stream = 0;
    double resident_per_stream_mb = 0;
    double median_latency_ms = 0;
    long pictures = 0;
    double start_seconds = 0;  // until every stream showed a picture
};

// One session task on the runtime, as stream::open starts it, with the
// given decoder options; aborted when dropped.
struct Session {
    std::shared_ptr<stream::FrameSlot> slot_ = stream::FrameSlot::make();
    tarvo::async::AbortOnDrop task;

    Session(stream::StreamSpec spec, decoder::Options decoding) {
        task = tarvo::async::AbortOnDrop(
            stream::RUNTIME->spawn(stream::run(std::move(spec), slot_, {}, decoding)).abort_handle());
    }
    const std::shared_ptr<stream::FrameSlot>& slot() const { return slot_; }
};

Figures run_tarvo(const std::string& url, int n, decoder::Options decoding, std::chrono::seconds warmup,
                  std::chrono::seconds window) {
    double rss_before = resident_bytes();
    int threads_before = thread_count();
    std::vector<std::unique_ptr<Arrivals>> arrivals;
    std::vector<std::unique_ptr<Session>> streams;
    std::vector<stream::CounterCallback> callbacks;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<Session>(stream::StreamSpec{url, "", ""}, decoding);
        auto a = std::make_unique<Arrivals>();
        {
            std::lock_guard lock(g_lock);
            g_arrivals.emplace_back(s->slot().get(), a.get());
        }
        // Runs on the decoder thread right after the picture is stored.
        const stream::FrameSlot* slot = s->slot().get();
        Arrivals* ap = a.get();
        callbacks.push_back(s->slot()->on_change([slot, ap](bool closed) {
            if (closed) return;
            auto now = Clock::now();
            auto picture = slot->latest();
            if (!picture) return;
            std::int64_t pts = picture->av()->pts;
            std::lock_guard lock(ap->lock);
            if (!ap->measuring) return;
            auto& [index, received] = ap->ring[static_cast<size_t>(pts) % Arrivals::kRing];
            if (index == pts && received != Clock::time_point{}) {
                ap->latencies_ms.push_back(std::chrono::duration<double, std::milli>(now - received).count());
                received = {};  // one sample per picture
            }
        }));
        arrivals.push_back(std::move(a));
        streams.push_back(std::move(s));
    }

    // Every stream showing pictures (at most 30 s), then the warm-up.
    auto opened = Clock::now();
    auto all_showing = [&] {
        return std::all_of(streams.begin(), streams.end(), [](auto& s) { return s->slot()->latest().has_value(); });
    };
    while (!all_showing() && Clock::now() - opened < 30s) std::this_thread::sleep_for(20ms);
    double start_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    std::this_thread::sleep_for(warmup);
    for (auto& s : streams)
        if (!s->slot()->status().is_playing())
            std::fprintf(stderr, "stream not playing after warm-up: %s\n", s->slot()->status().text().c_str());

    for (auto& a : arrivals) {
        std::lock_guard lock(a->lock);
        a->measuring = true;
    }
    std::vector<std::uint64_t> counters;
    for (auto& s : streams) counters.push_back(s->slot()->counter());
    double cpu0 = cpu_seconds_self();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(window);
    double cpu1 = cpu_seconds_self();
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    long pictures = 0;
    for (size_t i = 0; i < streams.size(); ++i)
        pictures += static_cast<long>(streams[i]->slot()->counter() - counters[i]);
    double rss = resident_bytes();
    int threads = thread_count();

    std::vector<double> latencies;
    for (auto& a : arrivals) {
        std::lock_guard lock(a->lock);
        a->measuring = false;
        latencies.insert(latencies.end(), a->latencies_ms.begin(), a->latencies_ms.end());
    }

    callbacks.clear();
    streams.clear();
    {
        std::lock_guard lock(g_lock);
        g_arrivals.clear();
    }
    std::this_thread::sleep_for(1s);  // let the sessions end

    Figures f;
    f.pictures = pictures;
    f.cpu_seconds = cpu1 - cpu0;
    f.pictures_per_second_per_stream = pictures / elapsed / n;
    f.cpu_per_picture = pictures ? f.cpu_seconds / pictures : 0;
    f.threads_per_stream = static_cast<double>(threads - threads_before) / n;
    f.resident_per_stream_mb = (rss - rss_before) / n / (1024.0 * 1024.0);
    f.median_latency_ms = median(std::move(latencies));
    f.start_seconds = start_seconds;
    return f;
}

// -------------------------------------------------------------- ffmpeg

struct Child {
    pid_t pid = -1;
    std::string progress;  // file ffmpeg writes its -progress lines to
};

long last_frame_count(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    long frames = 0;
    while (std::getline(in, line))
        if (line.rfind("frame=", 0) == 0) frames = std::atol(line.c_str() + 6);
    return frames;
}

Figures run_ffmpeg(const std::string& ffmpeg, const std::string& url, int n, std::chrono::seconds warmup,
                   std::chrono::seconds window) {
    std::vector<Child> children;
    for (int i = 0; i < n; ++i) {
        Child c;
        c.progress = "/tmp/streams_bench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".progress";
        std::vector<std::string> args = {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "fatal",
                                         "-rtsp_transport", "tcp", "-i", url, "-f", "null", "-",
                                         "-progress", c.progress, "-stats_period", "0.25"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&c.pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (c.pid < 0) std::fprintf(stderr, "cannot start %s\n", ffmpeg.c_str());
        children.push_back(std::move(c));
    }

    // Every process decoding (at most 30 s), then the warm-up.
    auto opened = Clock::now();
    auto all_decoding = [&] {
        return std::all_of(children.begin(), children.end(), [](auto& c) { return last_frame_count(c.progress) > 0; });
    };
    while (!all_decoding() && Clock::now() - opened < 30s) std::this_thread::sleep_for(50ms);
    double start_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    std::this_thread::sleep_for(warmup);
    double cpu0 = 0, rss = 0;
    long frames0 = 0;
    for (auto& c : children) cpu0 += cpu_seconds_of(c.pid), frames0 += last_frame_count(c.progress);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(window);
    double cpu1 = 0;
    long frames1 = 0;
    for (auto& c : children) {
        cpu1 += cpu_seconds_of(c.pid);
        frames1 += last_frame_count(c.progress);
        rss += resident_bytes(std::to_string(c.pid));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& c : children) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        std::remove(c.progress.c_str());
    }

    Figures f;
    f.pictures = frames1 - frames0;
    f.cpu_seconds = cpu1 - cpu0;
    f.pictures_per_second_per_stream = f.pictures / elapsed / n;
    f.cpu_per_picture = f.pictures ? f.cpu_seconds / f.pictures : 0;
    f.threads_per_stream = 0;  // not measured
    f.resident_per_stream_mb = rss / n / (1024.0 * 1024.0);
    f.start_seconds = start_seconds;
    return f;
}

std::vector<int> parse_counts(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (int v = std::atoi(part.c_str()); v > 0) out.push_back(v);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10, warmup = 3;
    int width = 704, height = 480;
    std::vector<int> counts = {1, 4, 16};
    std::string ffmpeg = "/usr/bin/ffmpeg";
    std::string external;  // an already running server instead of our own
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--seconds") seconds = std::atoi(value.c_str());
        else if (key == "--warmup") warmup = std::atoi(value.c_str());
        else if (key == "--counts") counts = parse_counts(value);
        else if (key == "--ffmpeg") ffmpeg = value;
        else if (key == "--url") external = value;
        else if (key == "--size") std::sscanf(value.c_str(), "%dx%d", &width, &height);
    }

    std::unique_ptr<tarvo::testing::RtspServer> server;
    std::string url = external;
    if (url.empty()) {
        tarvo::testing::RtspServerOptions options;
        options.codec = "h264";
        options.width = width;
        options.height = height;
        options.fps = 25;
        auto started = tarvo::testing::RtspServer::start(options);
        if (!started) {
            std::fprintf(stderr, "RTSP server: %s\n", started.error().text().c_str());
            return 1;
        }
        server = std::move(started.value());
        url = server->url();
    }
    stream::set_arrival_probe(on_arrival);

    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%dx%d H.264 at 25 fps, %d s warm-up, %d s measured, %u cores; decoder slice threads: "
                "sized %d, former %u\n",
                width, height, warmup, seconds, cores, decoder::slice_threads(width, height), cores + 1);
    std::printf("%-7s %4s %12s %14s %12s %12s %16s %9s\n", "tool", "N", "pict/s/str", "CPU ms/pict",
                "threads/str", "RSS MB/str", "arrival->slot", "start s");
    double last_ratio = 0, last_threads_ratio = 0;
    int last_n = 0;
    auto print_tarvo = [](const char* name, int n, const Figures& t) {
        std::printf("%-7s %4d %12.2f %14.3f %12.1f %12.2f %13.2f ms %9.1f\n", name, n,
                    t.pictures_per_second_per_stream, t.cpu_per_picture * 1000, t.threads_per_stream,
                    t.resident_per_stream_mb, t.median_latency_ms, t.start_seconds);
        std::fflush(stdout);
    };
    // GStreamer's server tears a shared media down for a while after its
    // last client leaves, and clients that arrive meanwhile, or while it is
    // still building the media, may get nothing. So each phase starts with a
    // freshly started server whose media a priming client (ffmpeg copying
    // the stream without decoding it, outside the measured processes) keeps
    // up until the phase ends.
    pid_t primer = -1;
    auto end_primer = [&] {
        if (primer > 0) kill(primer, SIGKILL), waitpid(primer, nullptr, 0);
        primer = -1;
    };
    auto fresh_server = [&] {
        if (!server) return true;
        end_primer();
        if (auto r = server->restart(); !r) {
            std::fprintf(stderr, "RTSP server: %s\n", r.error().text().c_str());
            return false;
        }
        std::vector<std::string> args = {ffmpeg, "-nostdin", "-loglevel", "quiet", "-rtsp_transport", "tcp",
                                         "-i", url, "-c", "copy", "-f", "null", "-"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&primer, ffmpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0) primer = -1;
        if (!server->wait_connections(1, 10s)) std::fprintf(stderr, "the priming client did not connect\n");
        std::this_thread::sleep_for(2s);
        return true;
    };
    for (int n : counts) {
        if (!fresh_server()) return 1;
        auto former = run_tarvo(url, n, {.threads = static_cast<int>(cores) + 1}, std::chrono::seconds(warmup),
                                std::chrono::seconds(seconds));
        print_tarvo("former", n, former);
        if (!fresh_server()) return 1;
        auto t = run_tarvo(url, n, {}, std::chrono::seconds(warmup), std::chrono::seconds(seconds));
        print_tarvo("tarvo", n, t);
        if (!fresh_server()) return 1;
        auto f = run_ffmpeg(ffmpeg, url, n, std::chrono::seconds(warmup), std::chrono::seconds(seconds));
        std::printf("%-7s %4d %12.2f %14.3f %12s %12.2f %16s %9.1f\n", "ffmpeg", n, f.pictures_per_second_per_stream,
                    f.cpu_per_picture * 1000, "-", f.resident_per_stream_mb, "-", f.start_seconds);
        std::fflush(stdout);
        last_ratio = f.cpu_per_picture > 0 ? t.cpu_per_picture / f.cpu_per_picture : 0;
        last_threads_ratio = former.cpu_per_picture > 0 ? t.cpu_per_picture / former.cpu_per_picture : 0;
        last_n = n;
        std::printf("%-7s %4d %12s CPU per picture sized/former threads %.2f, Tarvo/ffmpeg %.2f\n", "ratio", n, "",
                    last_threads_ratio, last_ratio);
    }
    end_primer();
    std::printf("CPU ratio sized/former decoder threads at N=%d: %.2f\n", last_n, last_threads_ratio);
    std::printf("CPU ratio Tarvo/ffmpeg at N=%d: %.2f\n", last_n, last_ratio);
    stream::set_arrival_probe(nullptr);
    return 0;
}
