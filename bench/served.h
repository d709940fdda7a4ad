// What the stream benchmarks serve and how: kinds of stream ("704x480/h264"),
// the GStreamer RTSP peer serving one at 25 fps with a key frame every
// second, a priming client that keeps the peer's media up, and child
// processes.
//
//   for (const bench::Kind& k : bench::parse_kinds("1920x1080/h265")) {
//       auto server = bench::serve(k);         // null when it did not start
//       bench::Primer primer(server->url());  // until it goes out of scope
//   }
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/rtsp_server.h"

extern char** environ;

namespace bench {

inline const char* const kFfmpeg = "/usr/bin/ffmpeg";

struct Kind {
    int width = 704, height = 480;
    std::string codec = "h264";
    std::string name() const {
        return std::to_string(width) + "x" + std::to_string(height) + " " + (codec == "h265" ? "H.265" : "H.264");
    }
    // The encoder preset every figure was measured with: H.264 as x264's
    // default makes it (as a camera's would be, with CABAC and deblocking),
    // H.265 the fastest, the only one that keeps up at 1920x1080. The
    // encoder picks its own number of threads.
    std::string preset() const { return codec == "h265" ? "ultrafast" : "medium"; }
};

// The non-empty comma-separated parts of `text`.
inline std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// "704x480/h264,1920x1080/h265": sizes and codecs.
inline std::vector<Kind> parse_kinds(const std::string& text) {
    std::vector<Kind> out;
    for (const auto& part : split(text)) {
        Kind k;
        char codec[8] = {};
        if (std::sscanf(part.c_str(), "%dx%d/%7s", &k.width, &k.height, codec) == 3) k.codec = codec;
        out.push_back(k);
    }
    return out;
}

// The RTSP peer serving `kind` at 25 fps, a key frame every second; null
// (and a line on stderr) when it did not start.
inline std::unique_ptr<tarvo::testing::RtspServer> serve(const Kind& kind) {
    tarvo::testing::RtspServerOptions options;
    options.codec = kind.codec;
    options.width = kind.width;
    options.height = kind.height;
    options.fps = 25;
    options.preset = kind.preset();
    options.encoder_threads = 0;
    auto started = tarvo::testing::RtspServer::start(options);
    if (!started) {
        std::fprintf(stderr, "RTSP server: %s\n", started.error().text().c_str());
        return nullptr;
    }
    return std::move(started.value());
}

// Starts `args` (args[0] a path); -1 when it could not start. `quiet` sends
// its output to /dev/null.
inline pid_t spawn(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) std::fprintf(stderr, "cannot start %s\n", args[0].c_str());
    return pid;
}

inline void end(pid_t& pid) {
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    pid = -1;
}

// GStreamer's server tears a shared media down for a while after its last
// client leaves, and clients that arrive meanwhile, or while it is still
// building the media, may get nothing. A priming client (ffmpeg copying the
// stream without decoding it) keeps the media up, as a camera's encoder
// always runs, for as long as it lives.
class Primer {
public:
    explicit Primer(const std::string& url)
        : pid_(spawn({kFfmpeg, "-nostdin", "-loglevel", "quiet", "-rtsp_transport", "tcp", "-i", url, "-c", "copy",
                      "-f", "null", "-"},
                     true)) {}
    ~Primer() { end(pid_); }
    Primer(const Primer&) = delete;
    Primer& operator=(const Primer&) = delete;

private:
    pid_t pid_;
};

}  // namespace bench
