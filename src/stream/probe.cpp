/*
 * Labels a camera's stream by checking its address, fetching the description under a time limit
 * and formatting what playable_stream picks; a failed step returns its error at once.
 */
#include "stream/probe.h"

#include <chrono>

#include <boost/asio/this_coro.hpp>

#include "platform/async/timeout.h"
#include "platform/rtsp/session.h"
#include "platform/rtsp/url.h"
#include "stream/playable.h"
#include "stream/session_options.h"

namespace stream {

boost::asio::awaitable<tarvo::Result<std::string>> probe(StreamSpec spec) {
    // Parsed only to reject a bad address before any connection; describe below receives the
    // original spec.url.
    auto target = tarvo::rtsp::parse_target(spec.url);
    if (!target) co_return target.error().context("URL inválida");
    auto options = session_options(spec);
    auto ex = co_await boost::asio::this_coro::executor;
    auto described = co_await tarvo::async::with_timeout(
        std::chrono::seconds(6), tarvo::rtsp::Session::describe(ex, spec.url, std::move(options)), "timeout");
    if (!described) co_return described.error();
    const auto& streams = (*described)->streams();
    auto index = playable_stream(streams);
    if (!index) co_return tarvo::Error("sem stream H.264/H.265");
    const auto& s = streams[*index];
    // playable_stream accepts only h264 and h265, so whatever is not h264 here must be h265.
    std::string name = s.encoding == "h264" ? "H264" : "H265";
    if (!s.params) co_return name;
    co_return name + " " + std::to_string(s.params->width) + "x" + std::to_string(s.params->height);
}

}  // namespace stream
