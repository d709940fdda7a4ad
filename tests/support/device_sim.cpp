/*
 * Drives a Python device peer in a child process over a protocol of text lines. Commands go out
 * through command(), which waits for the peer's OK; on_line() turns the peer's reports into
 * counters and a request list. That state is guarded by mutex_, and every change notifies
 * changed_, on which the waiting methods sleep. Free-form payloads travel as hex, so line breaks
 * and spaces in them cannot upset the protocol.
 */
#include "support/device_sim.h"

#include <algorithm>

#ifndef TARVO_SOURCE_DIR
#error "TARVO_SOURCE_DIR must name the repository root"
#endif

namespace tarvo::testing {
namespace {

// Python starts in a fraction of a second on an idle machine; a loaded one
// running the whole suite at once may take many times that. The bounds only
// end a wait for a peer that is stuck.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kCommandTimeout = std::chrono::seconds(60);

}  // namespace

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a valid index: 0xff becomes "ff", a line feed
    // "0a".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

Result<std::unique_ptr<DeviceSim>> DeviceSim::start(DeviceSimOptions options) {
    // On the heap before the process starts, because the callbacks below keep a raw pointer to it.
    std::unique_ptr<DeviceSim> sim(new DeviceSim(std::move(options)));
    const auto& o = sim->options_;
    // The password reaches the peer through its environment, not its command line.
    auto process = PeerProcess::start(
        {"/usr/bin/python3", "-u", std::string(TARVO_SOURCE_DIR) + "/tests/peers/device_sim.py", "--address",
         o.address, "--port", std::to_string(o.port), "--auth", o.auth, "--user", o.user, "--heartbeat",
         std::to_string(o.heartbeat)},
        {"TARVO_DEVICE_PEER_PASSWORD=" + o.password}, [raw = sim.get()](const std::string& line) { raw->on_line(line); },
        [raw = sim.get()] {
            // A dead peer has no open streams. The notification also ends waits in start() and
            // command() early instead of letting them run to their timeout.
            std::lock_guard lock(raw->mutex_);
            raw->exited_ = true;
            raw->open_streams_ = 0;
            raw->changed_.notify_all();
        });
    if (!process) return process.error().context("device peer");
    sim->process_ = std::move(*process);
    std::unique_lock lock(sim->mutex_);
    // The predicate is checked before sleeping, so a READY line that came before this point is not
    // missed.
    sim->changed_.wait_for(lock, kStartTimeout, [&] { return sim->ready_ || sim->exited_; });
    if (!sim->ready_) {
        // The exit callback takes mutex_, so it must not be held while the process is being
        // stopped.
        lock.unlock();
        std::string tail = sim->process_->stderr_tail();
        sim->process_->stop();
        return Error(tail.empty() ? "did not listen within 60 s" : tail).context("device peer");
    }
    return sim;
}

DeviceSim::~DeviceSim() { stop(); }

void DeviceSim::stop() {
    // process_ is null if the start failed. A test may call stop() itself, and the destructor then
    // calls it again.
    if (process_) process_->stop();
}

void DeviceSim::on_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (line.starts_with("READY ")) {
        // "READY 40123" gives port 40123. It is set before ready_, under the same lock start()
        // waits with.
        port_ = static_cast<uint16_t>(std::stoi(line.substr(6)));
        ready_ = true;
    } else if (line == "OK") {
        ++acks_;
    } else if (line == "STREAM OPEN") {
        ++open_streams_;
        ++streams_opened_;
    } else if (line == "STREAM CLOSED") {
        if (open_streams_ > 0) --open_streams_;
    } else if (line.starts_with("SNAPSHOT PEAK ")) {
        snapshot_peak_ = std::max(snapshot_peak_, std::stoi(line.substr(14)));
    } else if (line.starts_with("REQUEST ")) {
        auto rest = line.substr(8);
        // "REQUEST digest /a?b=c d" splits at the first space only: auth "digest", path "/a?b=c
        // d". Without a space the path is empty.
        auto sp = rest.find(' ');
        requests_.push_back({rest.substr(0, sp), sp == std::string::npos ? "" : rest.substr(sp + 1)});
    }
    changed_.notify_all();
}

void DeviceSim::command(const std::string& line) const {
    std::unique_lock lock(mutex_);
    // The target is taken before the line is sent; otherwise a quick OK could be counted already
    // and the wait would look for one more. This pairs answers with commands only if they are sent
    // one at a time.
    int want = acks_ + 1;
    lock.unlock();
    // Written without the lock, so that on_line() can go on meanwhile. A failed write or a timeout
    // is not reported to the caller.
    if (!process_->write_line(line)) return;
    lock.lock();
    changed_.wait_for(lock, kCommandTimeout, [&] { return acks_ >= want || exited_; });
}

void DeviceSim::event(std::string_view text) { command("EVENT " + hex(text)); }
void DeviceSim::raw(std::string_view bytes) { command("RAW " + hex(bytes)); }
void DeviceSim::silent(bool on) { command(on ? "SILENT 1" : "SILENT 0"); }
void DeviceSim::end_streams() { command("END"); }
void DeviceSim::drop_streams() { command("DROP"); }
void DeviceSim::titles(std::string_view reply) { command("TITLES " + hex(reply)); }
void DeviceSim::snapshot_mode(std::string_view mode, std::optional<uint32_t> channel) {
    // Mode "hang" for channel 2 is sent as "SNAPSHOT hang 2", for no given channel as "SNAPSHOT
    // hang".
    command("SNAPSHOT " + std::string(mode) + (channel ? " " + std::to_string(*channel) : ""));
}
void DeviceSim::snapshot_bytes(std::string_view bytes, std::optional<uint32_t> channel) {
    snapshot_mode("bytes=" + hex(bytes), channel);
}
void DeviceSim::stall(std::string_view how, bool answered) {
    command("STALL " + std::string(how) + (answered ? " answered" : ""));
}

void DeviceSim::challenges(const std::vector<std::string>& values) {
    // An empty list is sent as "-", since its hex would be no text at all. Otherwise the values
    // are joined by line feeds: "a" and "b" become 610a62.
    if (values.empty()) return command("CHALLENGES -");
    std::string joined;
    for (const auto& v : values) joined += (joined.empty() ? "" : "\n") + v;
    command("CHALLENGES " + hex(joined));
}

std::vector<DeviceSim::Request> DeviceSim::requests() const {
    // The peer writes a request's line before it answers; a command's answer
    // comes after every line written before it, so all are read then.
    command("SYNC");
    std::lock_guard lock(mutex_);
    return requests_;
}

int DeviceSim::snapshot_peak() const {
    command("SYNC");  // every line written before it has been read
    std::lock_guard lock(mutex_);
    return snapshot_peak_;
}

int DeviceSim::open_streams() const {
    // No SYNC here: this is the count as of the last line read, so a test expecting a change
    // should use the wait methods.
    std::lock_guard lock(mutex_);
    return open_streams_;
}

int DeviceSim::streams_opened() const {
    std::lock_guard lock(mutex_);
    return streams_opened_;
}

bool DeviceSim::wait_streams_opened(int n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // This counter only grows, so at least n is enough; the open count below also falls and is
    // compared exactly.
    return changed_.wait_for(lock, limit, [&] { return streams_opened_ >= n; });
}

bool DeviceSim::wait_open_streams(int n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return open_streams_ == n; });
}

}  // namespace tarvo::testing
