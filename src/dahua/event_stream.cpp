#include "dahua/event_stream.h"

#include "dahua/event_lines.h"
#include "dahua/http.h"
#include "platform/async/timeout.h"

namespace dahua {

using boost::asio::awaitable;
using tarvo::Result;

awaitable<Result<void>> watch_events(Device device, std::function<void(const EventLine&)> handler,
                                     std::chrono::steady_clock::duration read_window) {
    // A device that takes the request and never answers it, or drips its
    // answer, is given the same window for the header as for each chunk.
    auto response = co_await get(std::move(device), kEventPath, std::nullopt, read_window);
    if (!response) co_return response.error();
    EventLines lines;
    for (;;) {
        auto chunk = co_await tarvo::async::with_timeout(read_window, response->next_chunk(), kNoHeartbeat);
        if (!chunk) co_return chunk.error();
        if (!*chunk) co_return Result<void>();
        lines.feed(**chunk, [&](std::string_view line) {
            if (auto event = parse_event(line)) handler(*event);
        });
    }
}

}  // namespace dahua
