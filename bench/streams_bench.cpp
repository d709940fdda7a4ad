// Live streams under load: N session tasks of one real RTSP server, run as
// stream::open runs them, against the same N streams decoded by the ffmpeg
// command-line tool and by GStreamer (rtspsrc ! decodebin ! fakesink), for
// each kind of stream asked for (704x480 H.264, 1920x1080 H.264 and H.265 by
// default). Tarvo runs as shipped ("tarvo"), and may also run with the
// decoder's former cores + 1 slice threads ("former") or with N of them
// ("tarvo:N").
//
//   streams_bench [--seconds S] [--warmup S] [--rounds R] [--counts 1,16]
//                 [--streams 704x480/h264,1920x1080/h264,1920x1080/h265]
//                 [--tools tarvo,former,ffmpeg,gst] [--ffmpeg PATH]
//
// The machine may be busy with other work, so every round runs each tool
// once, in turn (A/B/C/A/B/C...), and the figures are the medians over the
// rounds. Per kind, N and tool it prints pictures per second per stream,
// CPU milliseconds per picture (the median, then every round's figure),
// threads and resident memory per stream, for Tarvo the time from an access
// unit's arrival to its picture in the slot (median and 95th percentile),
// and the seconds until every stream showed a picture; then the CPU ratios
// of Tarvo to each other tool. The load average is printed before and
// after.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "served.h"
#include "platform/async/task.h"
#include "platform/log.h"
#include "stream/runtime.h"
#include "stream/session.h"
#include "support/rtsp_server.h"


namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::cpu_seconds_self;
using bench::median;
using bench::percentile;

// Resident memory of a process in bytes (/proc/PID/statm).
double resident_bytes(const std::string& pid = "self") {
    std::ifstream statm("/proc/" + pid + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Threads of a process (/proc/PID/task).
int thread_count(const std::string& pid = "self") {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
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
    double cpu_per_picture = 0;
    double threads_per_stream = 0;
    double resident_per_stream_mb = 0;
    std::vector<double> latencies_ms;  // arrival to slot, Tarvo only
    double start_seconds = 0;          // until every stream showed a picture
};

struct Window {
    std::chrono::seconds warmup, measured;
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

Figures run_tarvo(const std::string& url, int n, decoder::Options decoding, Window w) {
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
    std::this_thread::sleep_for(w.warmup);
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
    std::this_thread::sleep_for(w.measured);
    double cpu1 = cpu_seconds_self();
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    long pictures = 0;
    for (size_t i = 0; i < streams.size(); ++i)
        pictures += static_cast<long>(streams[i]->slot()->counter() - counters[i]);
    double rss = resident_bytes();
    int threads = thread_count();

    Figures f;
    for (auto& a : arrivals) {
        std::lock_guard lock(a->lock);
        a->measuring = false;
        f.latencies_ms.insert(f.latencies_ms.end(), a->latencies_ms.begin(), a->latencies_ms.end());
    }

    callbacks.clear();
    streams.clear();
    {
        std::lock_guard lock(g_lock);
        g_arrivals.clear();
    }
    std::this_thread::sleep_for(1s);  // let the sessions end

    f.pictures_per_second_per_stream = pictures / elapsed / n;
    f.cpu_per_picture = pictures ? (cpu1 - cpu0) / pictures : 0;
    f.threads_per_stream = static_cast<double>(threads - threads_before) / n;
    f.resident_per_stream_mb = (rss - rss_before) / n / (1024.0 * 1024.0);
    f.start_seconds = start_seconds;
    return f;
}

// ---------------------------------------------------- other decoders

// A decoding process that writes "frame=N" lines to its progress file.
struct Child {
    pid_t pid = -1;
    std::string progress;
};

long last_frame_count(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    long frames = 0;
    while (std::getline(in, line))
        if (line.rfind("frame=", 0) == 0) frames = std::atol(line.c_str() + 6);
    return frames;
}

// The command that decodes `url` and writes its progress to `progress`.
using Command = std::vector<std::string> (*)(const std::string& tool, const std::string& url,
                                             const std::string& progress);

std::vector<std::string> ffmpeg_command(const std::string& ffmpeg, const std::string& url, const std::string& progress) {
    return {ffmpeg,  "-nostdin", "-hide_banner", "-loglevel", "fatal", "-rtsp_transport", "tcp", "-i", url,
            "-f",    "null",     "-",            "-progress", progress, "-stats_period",  "0.25"};
}

std::vector<std::string> gst_command(const std::string&, const std::string& url, const std::string& progress) {
    return {"/usr/bin/python3", std::string(TARVO_BENCH_DIR) + "/gst_decode.py", url, progress};
}

Figures run_processes(Command command, const std::string& tool, const std::string& url, int n, Window w) {
    std::vector<Child> children;
    for (int i = 0; i < n; ++i) {
        Child c;
        c.progress = "/tmp/streams_bench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".progress";
        std::remove(c.progress.c_str());
        c.pid = bench::spawn(command(tool, url, c.progress), true);
        children.push_back(std::move(c));
    }

    // Every process decoding (at most 30 s), then the warm-up.
    auto opened = Clock::now();
    auto all_decoding = [&] {
        return std::all_of(children.begin(), children.end(), [](auto& c) { return last_frame_count(c.progress) > 0; });
    };
    while (!all_decoding() && Clock::now() - opened < 30s) std::this_thread::sleep_for(50ms);
    double start_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    std::this_thread::sleep_for(w.warmup);
    double cpu0 = 0, rss = 0;
    long frames0 = 0;
    for (auto& c : children) cpu0 += cpu_seconds_of(c.pid), frames0 += last_frame_count(c.progress);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(w.measured);
    double cpu1 = 0;
    long frames1 = 0;
    int threads = 0;
    for (auto& c : children) {
        cpu1 += cpu_seconds_of(c.pid);
        frames1 += last_frame_count(c.progress);
        rss += resident_bytes(std::to_string(c.pid));
        threads += thread_count(std::to_string(c.pid));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& c : children) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        std::remove(c.progress.c_str());
    }

    Figures f;
    long pictures = frames1 - frames0;
    f.pictures_per_second_per_stream = pictures / elapsed / n;
    f.cpu_per_picture = pictures > 0 ? (cpu1 - cpu0) / pictures : 0;
    f.threads_per_stream = static_cast<double>(threads) / n;
    f.resident_per_stream_mb = rss / n / (1024.0 * 1024.0);
    f.start_seconds = start_seconds;
    return f;
}

// ------------------------------------------------------------- options

struct Options {
    int seconds = 10, warmup = 3, rounds = 3;
    std::vector<int> counts = {1, 16};
    std::vector<bench::Kind> kinds = bench::parse_kinds("704x480/h264,1920x1080/h264,1920x1080/h265");
    std::vector<std::string> tools = {"tarvo", "former", "ffmpeg", "gst"};
    std::string ffmpeg = bench::kFfmpeg;
};

// ------------------------------------------------------------- the table

// Every round's figures of one tool.
struct Rows {
    std::vector<Figures> rounds;

    double med(double Figures::*field) const {
        std::vector<double> v;
        for (const auto& f : rounds) v.push_back(f.*field);
        return median(std::move(v));
    }
};

void print_header() {
    std::printf("%-9s %4s %10s %12s  %-22s %9s %9s %19s %8s\n", "tool", "N", "pict/s/str", "CPU ms/pict",
                "(rounds)", "thr/str", "RSS MB/str", "arrival->slot p50/95", "start s");
}

void print_row(const std::string& tool, int n, const Rows& r) {
    std::string each;
    for (const auto& f : r.rounds) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%.2f", each.empty() ? "" : " ", f.cpu_per_picture * 1000);
        each += buf;
    }
    std::vector<double> latencies;
    for (const auto& f : r.rounds) latencies.insert(latencies.end(), f.latencies_ms.begin(), f.latencies_ms.end());
    char latency[32] = "-";
    if (!latencies.empty())
        std::snprintf(latency, sizeof latency, "%.1f/%.1f ms", median(latencies), percentile(latencies, 0.95));
    std::printf("%-9s %4d %10.2f %12.3f  %-22s %9.1f %9.1f %19s %8.1f\n", tool.c_str(), n,
                r.med(&Figures::pictures_per_second_per_stream), r.med(&Figures::cpu_per_picture) * 1000,
                ("(" + each + ")").c_str(), r.med(&Figures::threads_per_stream), r.med(&Figures::resident_per_stream_mb),
                latency, r.med(&Figures::start_seconds));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    tarvo::log::init();  // TARVO_LOG
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--seconds") o.seconds = std::atoi(value.c_str());
        else if (key == "--warmup") o.warmup = std::atoi(value.c_str());
        else if (key == "--rounds") o.rounds = std::max(1, std::atoi(value.c_str()));
        else if (key == "--counts") {
            o.counts.clear();
            for (const auto& c : bench::split(value))
                if (int v = std::atoi(c.c_str()); v > 0) o.counts.push_back(v);
        } else if (key == "--streams") o.kinds = bench::parse_kinds(value);
        else if (key == "--tools") o.tools = bench::split(value);
        else if (key == "--ffmpeg") o.ffmpeg = value;
    }
    const Window window{std::chrono::seconds(o.warmup), std::chrono::seconds(o.seconds)};
    const unsigned cores = std::thread::hardware_concurrency();
    stream::set_arrival_probe(on_arrival);
    std::printf("25 fps, key frame every second; %d s warm-up, %d s measured, %d rounds in turn, %u cores\n",
                o.warmup, o.seconds, o.rounds, cores);
    std::printf("load average before: %s\n", bench::load_average().c_str());

    for (const bench::Kind& kind : o.kinds) {
        auto server = bench::serve(kind);
        if (!server) return 1;
        const std::string url = server->url();

        // Each run starts with a freshly started server whose media a
        // priming client keeps up until the run ends (bench::Primer).
        std::optional<bench::Primer> primer;
        auto fresh_server = [&] {
            primer.reset();
            if (auto r = server->restart(); !r) {
                std::fprintf(stderr, "RTSP server: %s\n", r.error().text().c_str());
                return false;
            }
            primer.emplace(url);
            if (!server->wait_connections(1, 10s)) std::fprintf(stderr, "the priming client did not connect\n");
            std::this_thread::sleep_for(2s);
            return true;
        };

        std::printf("\n%s, decoder slice threads: as shipped %d, former %u\n", kind.name().c_str(),
                    decoder::slice_threads(kind.width, kind.height), cores + 1);
        print_header();
        for (int n : o.counts) {
            std::map<std::string, Rows> rows;
            for (int round = 0; round < o.rounds; ++round) {
                for (const auto& tool : o.tools) {
                    if (!fresh_server()) return 1;
                    Figures f;
                    if (tool == "ffmpeg") f = run_processes(ffmpeg_command, o.ffmpeg, url, n, window);
                    else if (tool == "gst") f = run_processes(gst_command, "", url, n, window);
                    else if (tool == "former")
                        f = run_tarvo(url, n, {.threads = static_cast<int>(cores) + 1}, window);
                    else if (tool.starts_with("tarvo:"))
                        f = run_tarvo(url, n, {.threads = std::atoi(tool.c_str() + 6)}, window);
                    else f = run_tarvo(url, n, {}, window);
                    rows[tool].rounds.push_back(std::move(f));
                }
            }
            primer.reset();
            for (const auto& tool : o.tools) print_row(tool, n, rows[tool]);
            if (rows.count("tarvo")) {
                double tarvo = rows["tarvo"].med(&Figures::cpu_per_picture);
                std::string ratios;
                for (const auto& tool : o.tools) {
                    double other = rows[tool].med(&Figures::cpu_per_picture);
                    if (tool == "tarvo" || other <= 0) continue;
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%s tarvo/%s %.2f", ratios.empty() ? "" : ",", tool.c_str(),
                                  tarvo / other);
                    ratios += buf;
                }
                std::printf("%-9s %4d CPU per picture%s\n", "ratio", n, ratios.c_str());
            }
        }
    }
    std::printf("\nload average after: %s\n", bench::load_average().c_str());
    stream::set_arrival_probe(nullptr);
    return 0;
}
