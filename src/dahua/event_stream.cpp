#include "dahua/event_stream.h"

#include "dahua/event_lines.h"
#include "dahua/http.h"
#include "platform/async/timeout.h"

namespace dahua {

using boost::asio::awaitable;
using tarvo::Result;

awaitable<Result<void>> watch_events(Device device, std::function<void(const EventLine&)> handler,
                                     std::chrono::steady_clock::duration read_window) {
    auto response = co_await get(std::move(device), kEventPath, std::nullopt);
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
