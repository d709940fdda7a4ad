// Splits the event stream's body into lines. Chunks arrive as the network
// delivers them, so a line (or one of its characters) may be split between
// two chunks: bytes wait here until their line feed comes, and each whole
// line is decoded as UTF-8 at once.
//
//   dahua::EventLines lines;
//   lines.feed(chunk, [](std::string_view line) { ... });   // per chunk
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace dahua {

class EventLines {
public:
    // Text without a line feed kept at most; one byte more drops it all.
    static constexpr std::size_t kMaxPending = 65536;

    // Adds a chunk and calls `on_line` with every line it completes, in
    // order, line feed included and invalid UTF-8 replaced by U+FFFD.
    void feed(std::string_view chunk, const std::function<void(std::string_view)>& on_line);

    std::size_t pending() const { return pending_.size(); }

private:
    std::string pending_;
};

}  // namespace dahua
