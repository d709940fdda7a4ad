// A flood of DHDiscover replies for the dialog flood benchmark: it listens
// as devices do (0.0.0.0:37810, in group 239.255.255.251, so it also hears
// 255.255.255.255) and answers each probe datagram with replies of distinct
// devices, each a different IPv4 address in its reply (what the dialog's
// rows merge on), all sent from one socket at a steady rate.
//
//   every probe: the same `devices` replies, at `rate` a second per probe
//   continuous:  new addresses without end, at `rate` a second, to the
//                prober heard last
//
// Run it inside a private loopback network (the benchmark's script makes one).
//
//   bench::Flood flood(bench::Flood::Mode::every_probe, 10000, 10000);
//   ...
//   flood.stop();   // or let it go out of scope
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peers/discovery_sim.h"

namespace bench {

class Flood {
public:
    enum class Mode { every_probe, continuous };

    Flood(Mode mode, int devices, int rate) : mode_(mode), devices_(devices), rate_(rate) {
        listen_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        send_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(37810);
        ip_mreq join{};
        ::inet_pton(AF_INET, "239.255.255.251", &join.imr_multiaddr);
        join.imr_interface.s_addr = htonl(INADDR_ANY);
        ok_ = listen_fd_ >= 0 && send_fd_ >= 0 &&
              ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
              ::setsockopt(listen_fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        if (ok_) thread_ = std::thread([this] { run(); });
    }
    ~Flood() { stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    bool ok() const { return ok_; }
    // Replies sent so far.
    long long sent() const { return sent_.load(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : {listen_fd_, send_fd_})
            if (fd >= 0) ::close(fd);
        listen_fd_ = send_fd_ = -1;
    }

private:
    // Replies still owed to one probe: devices `next` .. `devices_` - 1.
    struct Job {
        sockaddr_in to;
        int next = 0;
    };

    static std::string reply(std::uint32_t n) {
        const std::string ip = "10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) +
                               "." + std::to_string(n & 255);
        std::string json = R"({"params":{"deviceInfo":{"Vendor":"Intelbras","DeviceType":"VIP-1230",)"
                           R"("DeviceClass":"IPC","HttpPort":80,"IPv4Address":{"IPAddress":")" +
                           ip + R"("}}}})";
        // A body length whose low byte reads as "{" in the header would be
        // one more thing measured; keep clear of it.
        if ((json.size() & 255) == '{') json += ' ';
        return tarvo::testing::dhip_frame(json);
    }

    void send(const sockaddr_in& to, std::uint32_t n) {
        const std::string bytes = reply(n);
        ::sendto(send_fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++sent_;
    }

    // Takes the probes that arrived.
    void hear(std::vector<Job>& jobs, std::optional<sockaddr_in>& latest) {
        pollfd p{listen_fd_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(listen_fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) return;
            jobs.push_back({from, 0});
            latest = from;
        }
    }

    void run() {
        using clock = std::chrono::steady_clock;
        std::vector<Job> jobs;
        std::optional<sockaddr_in> latest;
        std::uint32_t fresh = 1;  // the next new address of the continuous flood
        auto last = clock::now();
        double owed = 0;  // replies due per job (every probe) or in all (continuous)
        while (!stop_) {
            hear(jobs, latest);
            const auto now = clock::now();
            owed += std::chrono::duration<double>(now - last).count() * rate_;
            last = now;
            const int due = static_cast<int>(owed);
            owed -= due;
            if (mode_ == Mode::every_probe) {
                for (Job& j : jobs)
                    for (int i = 0; i < due && j.next < devices_; ++i) send(j.to, static_cast<std::uint32_t>(++j.next));
                std::erase_if(jobs, [&](const Job& j) { return j.next >= devices_; });
            } else if (latest) {
                for (int i = 0; i < due; ++i) send(*latest, fresh++);
            } else {
                owed = 0;  // nobody to flood yet
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Mode mode_;
    int devices_, rate_;
    int listen_fd_ = -1, send_fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<long long> sent_{0};
    std::thread thread_;
};

}  // namespace bench
