// The process's open descriptors: counted now, or sampled every few
// milliseconds on a thread of their own keeping the peak.
//
//   const long before = bench::open_descriptors();
//   std::optional<bench::DescriptorPeak> peak(std::in_place);
//   ... the work measured ...
//   peak->peak();   // the most seen; cpu_seconds() is what sampling took
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "figures.h"

namespace bench {

// Entries of a folder; 0 when it cannot be read.
inline long files_in(const std::filesystem::path& folder) {
    long n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

inline long open_descriptors() { return files_in("/proc/self/fd"); }

class DescriptorPeak {
public:
    DescriptorPeak()
        : thread_([this] {
              while (!stop_) {
                  long n = open_descriptors();
                  long seen = peak_.load();
                  while (n > seen && !peak_.compare_exchange_weak(seen, n)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~DescriptorPeak() {
        stop_ = true;
        thread_.join();
    }
    DescriptorPeak(const DescriptorPeak&) = delete;
    DescriptorPeak& operator=(const DescriptorPeak&) = delete;

    long peak() const { return peak_; }
    // CPU seconds the sampling itself took.
    double cpu_seconds() {
        clockid_t clock{};
        pthread_getcpuclockid(thread_.native_handle(), &clock);
        return cpu_ms(clock) / 1e3;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

}  // namespace bench
