/*
 * Builds the dialog's network coroutines: each job makes a list of per-camera awaitables, hands it
 * to a join helper and returns the results by position. Small converters turn a stored camera into
 * the stream spec and the device that the probe and the title request take. A failure stays inside
 * its own camera's result, so one unreachable device doesn't end the job for the others. Naming
 * and channel selection are left to the pure functions of outcome.h.
 */
#include "dialog/jobs.h"

#include <optional>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "dahua/requests.h"
#include "dialog/outcome.h"
#include "platform/async/join.h"
#include "platform/log.h"
#include "stream/probe.h"

namespace dialog {

namespace {

using boost::asio::awaitable;
using namespace boost::asio::experimental::awaitable_operators;

stream::StreamSpec spec_of(const store::Camera& camera, store::Quality quality, const std::string& password) {
    return {camera.url(quality), camera.user, password};
}

dahua::Device device_of(const store::Camera& camera, const std::string& password) {
    return {camera.host, camera.user, password, camera.http_port};
}

// The titles a request gave, or none when it failed.
std::optional<Titles> titles_of(tarvo::Result<std::vector<dahua::ChannelTitle>> reply) {
    // No value means the request failed; an empty list means the device answered without titles.
    if (!reply) return std::nullopt;
    Titles out;
    for (const dahua::ChannelTitle& t : *reply) out.emplace_back(t.channel, t.name);
    return out;
}

// Parameters are taken by value because an awaitable starts only when awaited: the caller's loop
// has ended by then, and references into it would dangle.
awaitable<tarvo::Result<store::Camera>> check_one(store::Camera camera, std::string password) {
    // The && runs both and waits for both. An error carried in a Result counts as a normal return,
    // so a failed title request doesn't cancel the probe.
    auto [probe, titles] = co_await (stream::probe(spec_of(camera, store::Quality::Main, password)) &&
                                     dahua::channel_titles(device_of(camera, password)));
    // A failed title request only leaves the camera's name as it was; the probe alone decides the
    // outcome.
    name_from_titles(camera, titles_of(std::move(titles)));
    if (!probe) co_return probe.error();
    co_return camera;
}

awaitable<tarvo::Result<store::Camera>> probe_sub(store::Camera camera, std::string password) {
    auto probe = co_await stream::probe(spec_of(camera, store::Quality::Sub, password));
    if (!probe) co_return probe.error();
    co_return camera;
}

}  // namespace

awaitable<std::vector<std::pair<std::string, tarvo::Result<std::string>>>> probe_all(
    std::vector<std::pair<std::string, stream::StreamSpec>> targets) {
    std::vector<awaitable<tarvo::Result<std::string>>> probes;
    for (const auto& [host, spec] : targets) probes.push_back(stream::probe(spec));
    auto results = co_await tarvo::async::join_all(std::move(probes));
    std::vector<std::pair<std::string, tarvo::Result<std::string>>> out;
    // Results come in the order of the probes, so index i pairs each one with the host it was
    // started for.
    for (std::size_t i = 0; i < results.size(); ++i) out.emplace_back(targets[i].first, std::move(results[i]));
    co_return out;
}

awaitable<std::vector<tarvo::Result<store::Camera>>> check_batch(std::vector<store::Camera> cameras,
                                                                  std::string password) {
    std::vector<awaitable<tarvo::Result<store::Camera>>> checks;
    for (store::Camera& c : cameras) checks.push_back(check_one(std::move(c), password));
    co_return co_await tarvo::async::join_all(std::move(checks));
}

awaitable<std::vector<tarvo::Result<store::Camera>>> probe_channels(store::Camera form, std::string password) {
    // A failed request and an empty answer both become an empty list, which import_channels_list
    // replaces with channels 1 to 16.
    Titles titles = titles_of(co_await dahua::channel_titles(device_of(form, password))).value_or(Titles{});
    // Checked before the list is moved below and shortened, while its full size is still known.
    if (titles.size() > kMaxImportChannels)
        tarvo::log::logger("tarvo::dialog")
            ->info("gravador {} lista {} canais: importados só os primeiros {}", form.host, titles.size(),
                   kMaxImportChannels);
    const Titles channels = import_channels_list(std::move(titles));
    std::vector<awaitable<tarvo::Result<store::Camera>>> probes;
    for (const auto& [channel, title] : channels) probes.push_back(probe_sub(channel_camera(form, channel, title), password));
    co_return co_await tarvo::async::join_bounded(std::move(probes), kImportProbesAtOnce);
}

}  // namespace dialog
