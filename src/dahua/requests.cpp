/*
 * Builds the CGI path for a device, awaits the reply through get and reads its body up to a size
 * limit. A failure at either step goes back to the caller as the error it came with; only the
 * titles are decoded and parsed here.
 */
#include "dahua/requests.h"

#include "dahua/http.h"
#include "platform/utf8.h"

namespace dahua {

using boost::asio::awaitable;
using tarvo::Result;

awaitable<Result<Body>> snapshot(Device device, std::uint32_t channel, BodyBudget budget, NoRoom no_room,
                                 std::chrono::steady_clock::duration timeout) {
    auto response =
        co_await get(std::move(device), "/cgi-bin/snapshot.cgi?channel=" + std::to_string(channel), timeout);
    if (!response) co_return response.error();
    co_return co_await response->body(kMaxSnapshot, std::move(budget), no_room);
}

awaitable<Result<std::vector<ChannelTitle>>> channel_titles(Device device) {
    auto response =
        co_await get(std::move(device), "/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle", kTitlesTimeout);
    if (!response) co_return response.error();
    auto body = co_await response->body(kMaxTitles);
    if (!body) co_return body.error();
    // The names are copied into their own strings, so the result does not depend on the decoded
    // text.
    co_return parse_titles(tarvo::utf8_lossy(*body));
}

bool looks_like_jpeg(const std::vector<std::uint8_t>& bytes) {
    // The size test comes first, so an empty or one-byte body is never indexed.
    return bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
}

}  // namespace dahua
