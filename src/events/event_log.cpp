#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "events/disk_room.h"
#include "events/event.h"
#include "store/data_dir.h"

namespace events {

void append(const Event& e) {
    std::string line = to_json(e);
    line += '\n';
    // The event still reaches the events page; only the file misses it.
    const auto folder = store::data_dir();
    auto room = room_for(folder, line.size());
    if (!room) return;
    auto path = folder / "events.jsonl";
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // One write of the whole line: in append mode the kernel places it at the
    // end in one piece, so lines from concurrent appends never mix.
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    ::close(fd);
}

namespace {

// Reads a file backwards, one line at a time from its last, without holding
// more than a line's bound and a block or two: a line over the bound is
// passed over in large blocks, none of it kept, so a log whose end is full
// of huge lines costs the time of reading them once and no memory.
class LinesFromTheEnd {
public:
    // A line longer than this is skipped unread.
    static constexpr std::size_t kMaxLine = kMaxLineLength;

    explicit LinesFromTheEnd(int fd, off_t size) : fd_(fd), pos_(size) {}

    // The previous line (without its line feed), or none at the start of the
    // file or on a read error. `too_long` is set for a line over kMaxLine,
    // whose text is then not given.
    std::optional<std::string_view> previous(bool& too_long) {
        for (;;) {
            // The bytes after the last line feed in `held_` form a whole line.
            std::size_t nl = held_.rfind('\n');
            if (nl != std::string::npos || (pos_ == 0 && !done_)) {
                if (nl == std::string::npos) done_ = true;
                std::size_t start = nl == std::string::npos ? 0 : nl + 1;
                line_.assign(held_, start);
                held_.resize(nl == std::string::npos ? 0 : nl);
                too_long = std::exchange(dropped_, false) || line_.size() > kMaxLine;
                return std::string_view(line_);
            }
            if (pos_ == 0 || !read_block()) return std::nullopt;
            if (held_.size() > kMaxLine && held_.find('\n') == std::string::npos && !pass_over_line()) return std::nullopt;
        }
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    static constexpr std::size_t kSkipBlock = 1024 * 1024;

    // Reads the `n` bytes before `pos_` into `to`, and moves `pos_` there.
    bool read_before(char* to, std::size_t n) {
        const off_t from = pos_ - static_cast<off_t>(n);
        for (std::size_t got = 0; got < n;) {
            ssize_t r = ::pread(fd_, to + got, n - got, from + static_cast<off_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += static_cast<std::size_t>(r);
        }
        pos_ = from;
        return true;
    }

    // Puts the block before `pos_` in front of `held_`.
    bool read_block() {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(pos_, static_cast<off_t>(kBlock)));
        block_.resize(n);
        if (!read_before(block_.data(), n)) return false;
        held_.insert(0, block_);
        return true;
    }

    // `held_` is the end of a line over the bound: drops it and reads on
    // backwards to the line feed before that line, leaving in `held_` only
    // what precedes it, up to and with that line feed.
    bool pass_over_line() {
        held_.clear();
        dropped_ = true;
        skip_.resize(kSkipBlock);
        while (pos_ > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<off_t>(pos_, static_cast<off_t>(kSkipBlock)));
            if (!read_before(skip_.data(), n)) return false;
            if (const void* nl = ::memrchr(skip_.data(), '\n', n)) {
                held_.assign(skip_.data(), static_cast<const char*>(nl) - skip_.data() + 1);
                break;
            }
        }
        return true;
    }

    int fd_;
    off_t pos_;
    std::string block_;  // the block last read
    std::string skip_;   // the block last read while passing over a line
    std::string held_;   // read, not yet given: the end of the line being gathered
    std::string line_;   // the line last given
    bool dropped_ = false;
    bool done_ = false;  // the first line of the file was given
};

}  // namespace

std::vector<Event> load(std::size_t max) {
    std::vector<Event> out;
    if (max == 0) return out;
    auto path = store::data_dir() / "events.jsonl";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return out;
    }

    // Only the newest events are wanted: lines are read from the end until
    // `max` of them are events, so start-up does not grow with the log. Lines
    // end at each line feed; nothing after the last one counts unless it is a
    // last line without one.
    LinesFromTheEnd lines(fd, st.st_size);
    bool last = true;
    bool too_long = false;
    while (out.size() < max) {
        std::optional<std::string_view> line = lines.previous(too_long);
        if (!line) break;
        if (std::exchange(last, false) && line->empty()) continue;  // after the final line feed
        if (too_long) continue;
        if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        // A line with bytes that are not UTF-8 fails here like any damaged
        // line, and only that line is lost.
        if (auto e = from_json(*line)) out.push_back(std::move(*e));
    }
    ::close(fd);
    return out;
}

}  // namespace events
