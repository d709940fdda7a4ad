#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "events/event.h"
#include "store/data_dir.h"

namespace events {

void append(const Event& e) {
    std::string line = to_json(e);
    line += '\n';
    auto path = store::data_dir() / "events.jsonl";
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // One write of the whole line: in append mode the kernel places it at the
    // end in one piece, so lines from concurrent appends never mix.
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    ::close(fd);
}

std::vector<Event> load(std::size_t max) {
    std::vector<Event> out;
    if (max == 0) return out;
    std::ifstream in(store::data_dir() / "events.jsonl", std::ios::binary);
    if (!in) return out;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return out;
    const std::string text = std::move(ss).str();

    // Lines end at each line feed; nothing after the last one counts unless
    // it is a last line without one.
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.emplace_back(text.data() + pos, text.size() - pos);
            break;
        }
        lines.emplace_back(text.data() + pos, nl - pos);
        pos = nl + 1;
    }
    for (auto it = lines.rbegin(); it != lines.rend() && out.size() < max; ++it) {
        std::string_view line = *it;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line with bytes that are not UTF-8 fails here like any damaged
        // line, and only that line is lost.
        if (auto e = from_json(line)) out.push_back(std::move(*e));
    }
    return out;
}

}  // namespace events
