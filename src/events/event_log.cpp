#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "events/event.h"
#include "store/data_dir.h"
#include "store/read_file.h"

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
    std::optional<std::string> text = store::read_file(store::data_dir() / "events.jsonl");
    if (!text) return out;

    // Lines end at each line feed; nothing after the last one counts unless
    // it is a last line without one. They are read from the end, newest
    // first, until `max` events are found.
    std::string_view rest(*text);
    if (rest.ends_with('\n')) rest.remove_suffix(1);
    while (out.size() < max) {
        std::size_t nl = rest.rfind('\n');
        std::string_view line = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line with bytes that are not UTF-8 fails here like any damaged
        // line, and only that line is lost.
        if (auto e = from_json(line)) out.push_back(std::move(*e));
        if (nl == std::string_view::npos) break;
        rest = rest.substr(0, nl);
    }
    return out;
}

}  // namespace events
