// The event benchmark's device peer (bench/device_peer.cpp) as a child
// process, driven by its commands; each call returns once the peer has
// taken the command.
//
//   auto peer = bench::DevicePeer::start(32, "320x180");  // null (and a line on stderr) when it did not start
//   ... peer->ports() ..., peer->open_streams() == 32
//   peer->wait_open_streams(32, std::chrono::seconds(30));  // false: not all opened in time
//   peer->rate(10);
//   bench::DevicePeer::Stats s = peer->stats();  // since the start or clear()
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "support/peer_process.h"

#ifndef TARVO_DEVICE_PEER
#error "TARVO_DEVICE_PEER must name the device_peer program"
#endif

namespace bench {

class DevicePeer {
public:
    // Figures of the peer's own work (times in ms).
    struct Stats {
        long sent = 0;  // timed events
        double lag_median = 0, lag_p99 = 0, lag_max = 0;  // sent after they were due
        long snapshots = 0;
        double answer_median = 0, answer_p99 = 0, answer_max = 0;  // accepted to answer written
        double cpu_ms = 0;
        long asked = 0;      // snapshot requests received
        long held_peak = 0;  // snapshot requests received and not answered yet at once, at most
    };

    // `devices` on ports of their own; snapshots of `picture` ("WxH") pixels,
    // padded to `snapshot_bytes` when that is larger.
    static std::unique_ptr<DevicePeer> start(int devices, const std::string& picture, std::size_t snapshot_bytes = 0) {
        std::unique_ptr<DevicePeer> peer(new DevicePeer);
        auto process = tarvo::testing::PeerProcess::start(
            {TARVO_DEVICE_PEER, "--devices", std::to_string(devices), "--picture", picture, "--snapshot-bytes",
             std::to_string(snapshot_bytes)},
            {},
            [raw = peer.get()](const std::string& line) { raw->on_line(line); },
            [raw = peer.get()] {
                std::lock_guard lock(raw->mutex_);
                raw->exited_ = true;
                raw->changed_.notify_all();
            });
        if (!process) {
            std::fprintf(stderr, "device peer: %s\n", process.error().text().c_str());
            return nullptr;
        }
        peer->process_ = std::move(*process);
        std::unique_lock lock(peer->mutex_);
        peer->changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !peer->ports_.empty() || peer->exited_; });
        if (peer->ports_.empty()) {
            lock.unlock();
            std::fprintf(stderr, "device peer did not listen: %s\n", peer->process_->stderr_tail().c_str());
            return nullptr;
        }
        return peer;
    }

    ~DevicePeer() {
        if (process_) process_->stop();  // its reader thread calls into this object
    }
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    const std::vector<std::uint16_t>& ports() const { return ports_; }

    int open_streams() const {
        std::lock_guard lock(mutex_);
        return open_streams_;
    }

    // Waits until `n` event streams are open; false when `limit` passed first.
    bool wait_open_streams(int n, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return open_streams_ >= n; });
    }

    // An event part holding `text` on every open stream.
    void event(const std::string& text) { command("EVENT " + text); }
    // Every stream sends `per_second` timed events a second; 0 stops them.
    void rate(double per_second) { command("RATE " + std::to_string(per_second)); }
    // The timed events' codes grow by `bytes` after their stamp.
    void pad_codes(std::size_t bytes) { command("PAD " + std::to_string(bytes)); }
    // Snapshot requests are answered after `ms` milliseconds.
    void answer_snapshots(int ms) { command("SNAPSHOTS answer " + std::to_string(ms)); }
    // Snapshot requests are held unanswered until the client leaves.
    void hang_snapshots() { command("SNAPSHOTS hang"); }

    // The figures count from here.
    void clear() { command("CLEAR"); }
    Stats stats() {
        command("STATS");
        std::lock_guard lock(mutex_);
        return stats_;
    }

private:
    DevicePeer() = default;

    void on_line(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "PORTS") {
            for (unsigned p; in >> p;) ports_.push_back(static_cast<std::uint16_t>(p));
        } else if (word == "STATS") {
            Stats& s = stats_;
            in >> s.sent >> s.lag_median >> s.lag_p99 >> s.lag_max >> s.snapshots >> s.answer_median >>
                s.answer_p99 >> s.answer_max >> s.cpu_ms >> s.asked >> s.held_peak;
        } else if (word == "OK") {
            ++acks_;
        } else if (line == "STREAM OPEN") {
            ++open_streams_;
        } else if (line == "STREAM CLOSED") {
            --open_streams_;
        }
        changed_.notify_all();
    }

    void command(const std::string& line) {
        std::unique_lock lock(mutex_);
        const long want = acks_ + 1;
        lock.unlock();
        if (!process_->write_line(line)) return;
        lock.lock();
        changed_.wait(lock, [&] { return acks_ >= want || exited_; });
    }

    std::unique_ptr<tarvo::testing::PeerProcess> process_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint16_t> ports_;
    int open_streams_ = 0;
    long acks_ = 0;
    bool exited_ = false;
    Stats stats_;
};

}  // namespace bench
