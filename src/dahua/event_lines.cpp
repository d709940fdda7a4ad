#include "dahua/event_lines.h"

#include "platform/utf8.h"

namespace dahua {

void EventLines::feed(std::string_view chunk, const std::function<void(std::string_view)>& on_line) {
    // What was pending holds no line feed: search only the new bytes.
    std::size_t search = pending_.size();
    pending_.append(chunk);
    std::size_t start = 0;
    for (;;) {
        auto nl = pending_.find('\n', search);
        if (nl == std::string::npos) break;
        on_line(tarvo::utf8_lossy(std::string_view(pending_).substr(start, nl + 1 - start)));
        start = search = nl + 1;
    }
    pending_.erase(0, start);
    if (pending_.size() > kMaxPending) pending_.clear();
}

}  // namespace dahua
