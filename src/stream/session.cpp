#include "stream/session.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/error.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include "decoder/decoder.h"
#include "platform/async/timeout.h"
#include "platform/log.h"
#include "platform/rtsp/session.h"
#include "platform/rtsp/url.h"
#include "stream/playable.h"
#include "stream/session_options.h"

namespace stream {

namespace {

using tarvo::Error;
using tarvo::Result;

std::atomic<ArrivalProbe> g_arrival_probe{nullptr};

std::string exception_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

// The 10-second silence rule: the frame loop marks when it starts waiting
// for an item and when it has one; the watch fails once a wait has lasted
// the limit. One timer per attempt, re-armed only when it fires, instead
// of a time-out raced against every item.
struct Silence {
    bool waiting = false;
    std::chrono::steady_clock::time_point since{};
};

// Receives items until the stream ends (success) or fails, handing every
// video frame to the decoder (created at a key frame, dropped when the
// parameter sets change).
boost::asio::awaitable<Result<void>> receive_frames(tarvo::rtsp::Session& session,
                                                    std::optional<decoder::Decoder>& decoder,
                                                    const std::shared_ptr<FrameSlot>& slot,
                                                    const decoder::Options& decoding, Silence& silence,
                                                    const std::string& name) {
    auto& log = tarvo::log::stream();
    std::int64_t submitted = 0;  // access units handed to the current decoder
    bool playing = false;
    for (;;) {
        silence.since = std::chrono::steady_clock::now();
        silence.waiting = true;
        auto next = co_await session.next();
        silence.waiting = false;
        if (!next) co_return next.error();
        if (!next.value()) {
            // A server that hangs up before the first picture is no stream
            // that ended: reconnecting at once would never stop.
            if (!playing) co_return Error("stream encerrado antes da primeira imagem");
            co_return Result<void>();  // clean end of the stream
        }
        auto* frame = std::get_if<tarvo::rtsp::VideoFrame>(&*next.value());
        if (frame == nullptr) continue;  // audio, RTCP and the like

        ArrivalProbe probe = g_arrival_probe.load(std::memory_order_relaxed);
        auto received = probe ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};

        if (frame->params_changed) decoder.reset();
        if (!decoder) {
            if (!frame->random_access) continue;  // nothing to decode until a key frame
            const auto& params = session.params();
            if (!params) continue;
            auto created = decoder::Decoder::create(*params, slot, decoding);
            if (!created) co_return created.error();
            decoder.emplace(std::move(created.value()));
            submitted = 0;
        }

        if (frame->loss > 0 && log.should_log(spdlog::level::debug)) {
            log.debug("{}: perda de {} pacotes", name, frame->loss);
        }
        if (auto r = decoder->submit(frame->data); !r) co_return r.error();
        if (probe) probe(slot.get(), submitted, received);
        ++submitted;
        if (!playing) {
            slot->set_status(Status::playing());
            playing = true;
        }
    }
}

// Completes with "sem dados há 10s: deadline has elapsed" once the frame
// loop has waited `limit` for one item.
boost::asio::awaitable<Error> watch_silence(const Silence& silence, std::chrono::steady_clock::duration limit) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        auto deadline = silence.waiting ? silence.since + limit : now + limit;
        if (silence.waiting && now >= deadline) co_return tarvo::async::deadline_error("sem dados há 10s");
        timer.expires_at(deadline);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
}

}  // namespace

void set_arrival_probe(ArrivalProbe probe) { g_arrival_probe.store(probe); }

namespace {

// The address part of log_name.
std::string address_name(const std::string& url) {
    // Never the user-info nor the query: neither belongs in a log. The
    // channel and subtype of a device's address are no secret and tell its
    // streams apart; only short numbers are taken from them.
    std::string name = tarvo::rtsp::redact_url(url);
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || name == tarvo::rtsp::kUnreadableUrl) return name;
    std::string which;
    for (const char* key : {"channel", "subtype"}) {
        auto it = parsed->params().find(key);
        if (it == parsed->params().end() || !(*it).has_value) continue;
        std::string value = (*it).value;
        bool number = !value.empty() && value.size() <= 4 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!number) continue;
        which += (which.empty() ? "" : ", ") + std::string(key) + "=" + value;
    }
    return which.empty() ? name : name + " (" + which + ")";
}

}  // namespace

std::string log_name(std::string_view camera, const std::string& url) {
    if (camera.empty()) return address_name(url);
    return "câmera \"" + std::string(camera) + "\" em " + address_name(url);
}

boost::asio::awaitable<Result<void>> play(const StreamSpec& spec, const std::shared_ptr<FrameSlot>& slot,
                                          Timing timing, decoder::Options decoding, std::string name) {
    if (name.empty()) name = log_name({}, spec.url);
    if (auto target = tarvo::rtsp::parse_target(spec.url); !target) {
        co_return target.error().context("URL inválida");
    }
    auto options = session_options(spec);
    auto executor = co_await boost::asio::this_coro::executor;

    // Declared before the decoder, so the decoder goes first on every way
    // out (also when the task is aborted): its last pictures reach the slot,
    // then the RTSP session is torn down.
    std::unique_ptr<tarvo::rtsp::Session> session;
    {
        auto described = co_await tarvo::async::with_timeout(
            timing.describe, tarvo::rtsp::Session::describe(executor, spec.url, std::move(options)),
            "timeout no DESCRIBE");
        if (!described) co_return described.error();
        session = std::move(described.value());
    }

    auto index = playable_stream(session->streams());
    if (!index) co_return Error("sem stream H.264/H.265");
    // A server that never answers, answers with another CSeq or drips its
    // answer is held to the same limit as DESCRIBE.
    if (auto r = co_await tarvo::async::with_timeout(timing.request, session->setup(*index), "timeout no SETUP"); !r)
        co_return r.error();
    if (auto r = co_await tarvo::async::with_timeout(timing.request, session->play(), "timeout no PLAY"); !r)
        co_return r.error();

    // Declared after the session, so it goes first on every way out.
    std::optional<decoder::Decoder> decoder;
    Silence silence;
    // The frames and the silence watch run side by side; whichever ends
    // first ends the attempt and cancels the other.
    using namespace boost::asio::experimental::awaitable_operators;
    auto ended = co_await (receive_frames(*session, decoder, slot, decoding, silence, name) ||
                           watch_silence(silence, timing.item));
    if (ended.index() == 1) co_return std::get<1>(std::move(ended));
    if (auto& r = std::get<0>(ended); !r) co_return r.error();

    decoder.reset();
    session.reset();
    co_return Result<void>();
}

boost::asio::awaitable<void> run(StreamSpec spec, std::shared_ptr<FrameSlot> slot, Timing timing,
                                 decoder::Options decoding, std::string camera) {
    auto& log = tarvo::log::stream();
    const std::string name = log_name(camera, spec.url);
    auto delay = timing.backoff_start;
    int rejected = 0;  // attempts in a row whose log-in was rejected
    for (;;) {
        slot->set_status(Status::connecting());

        std::optional<Error> failure;
        std::exception_ptr escaped;
        try {
            auto attempt = co_await play(spec, slot, timing, decoding, name);
            if (!attempt) failure = attempt.error();
        } catch (...) {
            escaped = std::current_exception();
        }
        // Aborting the task cancels whatever the attempt waited on, which
        // the RTSP client reports as an ordinary error: that is no failure
        // of the stream, and the task ends here.
        auto cancellation = co_await boost::asio::this_coro::cancellation_state;
        if (cancellation.cancelled() != boost::asio::cancellation_type::none) {
            throw boost::system::system_error(boost::asio::error::operation_aborted);
        }
        // Any other exception from a library below ends the attempt like a
        // failure instead of ending the task.
        if (escaped) failure = Error(exception_text(escaped));

        // Only this task sets the status: Playing means the attempt
        // submitted a frame, and a stream that played starts the waits anew,
        // however it ended.
        if (slot->status().is_playing()) delay = timing.backoff_start;
        if (failure) {
            std::string text = failure->text();
            if (log.should_log(spdlog::level::warn)) log.warn("{}: {}", name, text);
            slot->set_status(Status::failed(std::move(text)));
        }
        rejected = failure && tarvo::rtsp::rejected_login(*failure) ? rejected + 1 : 0;

        auto wait = delay;
        if (rejected >= timing.login_rejections) wait = std::max(wait, timing.login_backoff);
        co_await tarvo::async::sleep_for(wait);
        delay = std::min(delay * 2, timing.backoff_cap);
    }
}

}  // namespace stream
