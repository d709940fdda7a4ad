// Reads the events the watchers send on a channel, on a thread of its own,
// counting them and those that came with a snapshot; stop() (or the end of
// its scope) ends the reading.
//
//   auto [tx, rx] = tarvo::async::unbounded_channel<events::Event>();
//   ... events::spawn(..., tx) ...
//   bench::EventCounter counted(rx);
//   counted.received(), counted.with_snapshot()
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "events/event.h"
#include "platform/async/channel.h"

namespace bench {

class EventCounter {
public:
    explicit EventCounter(tarvo::async::Receiver<events::Event>& rx)
        : thread_([this, &rx] {
              while (!stop_) {
                  if (auto e = rx.recv_blocking_for(std::chrono::milliseconds(50))) {
                      with_snapshot_ += e->thumb;
                      ++received_;
                  }
              }
          }) {}
    ~EventCounter() { stop(); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    long received() const { return received_; }
    long with_snapshot() const { return with_snapshot_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> received_{0}, with_snapshot_{0};
    std::thread thread_;
};

}  // namespace bench
