/*
 * Runs an RTSP client session over one TCP connection that carries both messages and media. The
 * calls go in the order describe, setup, play, then next again and again. request writes a message
 * and reads units until its reply comes; take_response meanwhile queues media and answers requests
 * from the server, so that nothing arriving in between blocks the exchange. next hands out the
 * queue first, then reads on and sends keep-alives when they are due. Both readers share buf_ with
 * its start_ and end_ offsets, so only one of them may run at a time.
 */
#include "platform/rtsp/session.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "platform/rtsp/sdp.h"
#include "platform/text.h"
#include "platform/rtsp/url.h"

namespace tarvo::rtsp {

namespace asio = boost::asio;
using asio::awaitable;
using tcp = asio::ip::tcp;

namespace {

// Makes awaited operations return their error code as part of a tuple instead of throwing it.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
const Limits kLimits{};
// Room for the largest message the limits allow plus one interleaved packet.
const size_t kBufferCap = kLimits.header_section + kLimits.body + 70 * 1024;
// Items queued while waiting for a response (data may precede the PLAY
// reply): at most this many, and frames of at most this many bytes in all
// (one frame always fits, however large).
constexpr size_t kMaxPending = 256;
constexpr size_t kMaxPendingBytes = 4 * 1024 * 1024;

// Shared by status_error, which writes it, and rejected_login, which looks for it; the two must
// keep the same text format.
constexpr std::string_view kRequestContext = "RTSP ";

Error status_error(std::string_view method, const Message& m) {
    std::string text = std::to_string(m.status);
    if (!m.reason.empty()) text += " " + m.reason;
    return Error(text).context(std::string(kRequestContext) + std::string(method));
}

// "RTP/AVP/TCP;unicast;interleaved=2-3" gives 2 and 3, and "interleaved=4" gives 4 and 5. A
// missing or out-of-range pair gives nullopt, on which setup keeps the channels it asked for.
std::optional<std::pair<int, int>> interleaved_channels(std::string_view transport) {
    for (auto part : split(transport, ';')) {
        part = trim(part);
        if (!part.starts_with("interleaved=")) continue;
        auto v = part.substr(12);
        int a = 0, b = -1;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), a);
        if (ec != std::errc()) return std::nullopt;
        if (p < v.data() + v.size() && *p == '-') std::from_chars(p + 1, v.data() + v.size(), b);
        if (b < 0) b = a + 1;
        if (a < 0 || a > 255 || b > 255) return std::nullopt;
        return std::pair{a, b};
    }
    return std::nullopt;
}

}  // namespace

Session::Session(asio::any_io_executor ex, SessionOptions options)
    : ex_(ex), options_(std::move(options)), socket_(ex) {}

// A TEARDOWN is sent only if SETUP has yielded a session id on a connection still open. Its reply
// is not read.
Session::~Session() {
    boost::system::error_code ec;
    if (connected_ && socket_.is_open() && !session_id_.empty()) {
        // Best effort: only what the socket accepts without waiting.
        std::string bytes = build("TEARDOWN", session_control_.empty() ? base_url_ : session_control_, {}, ++cseq_);
        // Non-blocking mode keeps write_some from holding up the destructor when the send buffer
        // is full.
        socket_.non_blocking(true, ec);
        if (!ec) socket_.write_some(asio::buffer(bytes), ec);
    }
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
}

// Before setup there is no chosen stream, so an empty value is returned. Afterwards the result
// changes as next hands out frames flagged params_changed.
const std::optional<VideoParams>& Session::params() const {
    if (!setup_index_) return no_params_;
    return streams_[*setup_index_].params;
}

awaitable<Result<std::unique_ptr<Session>>> Session::describe(asio::any_io_executor ex, std::string url,
                                                             SessionOptions options) {
    auto target = parse_target(url);
    if (!target) co_return target.error().context("URL RTSP inválida");
    // Credentials in the options win over those in the URL; whichever are used go through the same
    // check below.
    if (!options.creds && target->userinfo) options.creds = target->userinfo;
    if (options.creds && !auth::credentials_safe(options.creds->user, options.creds->password))
        co_return Error(auth::kUnsafeCredentials).context("credenciais RTSP inválidas");
    std::unique_ptr<Session> s(new Session(ex, std::move(options)));
    // creds_host_ and creds_port_ keep this first target while host_ and port_ follow redirects;
    // request compares them before it answers a challenge.
    s->host_ = s->creds_host_ = target->host;
    s->port_ = s->creds_port_ = target->port;
    s->url_ = target->url;
    s->base_url_ = target->url;
    std::vector<std::pair<std::string, std::string>> extra;
    extra.emplace_back(std::string("Accept"), std::string("application/sdp"));
    auto resp = co_await s->request("DESCRIBE", s->url_, extra);
    // Follow a few redirects (recorders hand streams to other ports or hosts).
    for (int hops = 0; resp && resp->status >= 300 && resp->status < 400; ++hops) {
        // request lets a 3xx reply through only when it has a Location header, so the value can be
        // read without a check.
        auto next = parse_target(trim(*resp->header("Location")));
        // Hops 0, 1 and 2 are followed; a fourth redirect, or a target that does not parse, ends
        // with the redirect's own status as the error.
        if (hops >= 3 || !next) co_return status_error("DESCRIBE", *resp);
        // A redirect to another path on the same host and port goes on over the open connection;
        // otherwise request connects anew because connected_ is false.
        if (next->host != s->host_ || next->port != s->port_) {
            boost::system::error_code ec;
            s->socket_.close(ec);
            s->connected_ = false;
        }
        s->host_ = next->host;
        s->port_ = next->port;
        s->url_ = s->base_url_ = next->url;
        // The authorization belonged to the previous target, so the next request goes out without
        // one until it is challenged.
        s->auth_.reset();
        resp = co_await s->request("DESCRIBE", s->url_, extra);
    }
    if (!resp) co_return resp.error();
    const Message& m = *resp;
    // The first of the two headers that is not empty decides the base for relative control URLs.
    // If it does not parse, the described URL is used and the other header is not tried.
    for (const char* name : {"Content-Base", "Content-Location"}) {
        auto h = m.header(name);
        if (!h || trim(*h).empty()) continue;
        auto t = parse_target(trim(*h));
        s->base_url_ = t ? t->url : s->url_;
        break;
    }
    auto sdp = parse_sdp(m.body);
    s->streams_ = std::move(sdp.streams);
    s->session_control_ = resolve_control(s->base_url_, sdp.control);
    co_return std::move(s);
}

// Replaces the current connection, if there is one. Called from request whenever connected_ is
// false.
awaitable<Result<void>> Session::connect() {
    boost::system::error_code ec;
    socket_.close(ec);
    connected_ = false;
    // Bytes left over from the old connection must not be parsed as the start of the new one's
    // first message.
    start_ = end_ = 0;
    auto address = asio::ip::make_address(host_, ec);
    if (!ec) {
        // An address needs no resolver (whose wait a time-out cannot cut short).
        unsigned port = 0;
        auto [p, pec] = std::from_chars(port_.data(), port_.data() + port_.size(), port);
        // The port is text until here, and from_chars accepts any unsigned number: "70000" parses
        // but would be cut to 4464 by the cast below.
        if (pec != std::errc() || p != port_.data() + port_.size() || port > 65535)
            co_return Error("porta inválida").context("conexão RTSP");
        auto [cec] = co_await socket_.async_connect(tcp::endpoint(address, static_cast<uint16_t>(port)), use_tuple);
        if (cec) co_return Error(cec.message()).context("conexão RTSP");
    } else {
        tcp::resolver resolver(ex_);
        auto [rec, endpoints] = co_await resolver.async_resolve(host_, port_, use_tuple);
        if (rec) co_return Error(rec.message()).context("resolução do endereço RTSP");
        // Tries the resolved addresses in turn until one accepts the connection.
        auto [cec, ep] = co_await asio::async_connect(socket_, endpoints, use_tuple);
        if (cec) co_return Error(cec.message()).context("conexão RTSP");
    }
    // Requests are small and sent singly, so they should not wait to be merged with later data. A
    // failure to set the option is ignored.
    socket_.set_option(tcp::no_delay(true), ec);
    connected_ = true;
    co_return Result<void>();
}

// The authorization is worked out for this method and URL, so a request is built afresh for each
// attempt. The Session header appears by itself once setup has stored an id.
std::string Session::build(std::string_view method, std::string_view url,
                           std::vector<std::pair<std::string, std::string>> extra, int cseq) {
    std::vector<std::pair<std::string, std::string>> h;
    h.emplace_back("CSeq", std::to_string(cseq));
    if (auth_) h.emplace_back("Authorization", auth_->authorization(method, url));
    if (!options_.user_agent.empty()) h.emplace_back("User-Agent", options_.user_agent);
    if (!session_id_.empty()) h.emplace_back("Session", session_id_);
    for (auto& e : extra) h.push_back(std::move(e));
    return format_request(method, url, h);
}

// The bytes are taken by value so that they live in the coroutine until the whole write is done.
awaitable<Result<void>> Session::write(std::string bytes) {
    auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(bytes), use_tuple);
    if (ec) co_return Error(ec.message()).context("envio RTSP");
    co_return Result<void>();
}

// Gives nullopt when more bytes must be read, and otherwise a unit or a parse error. The payload
// of an interleaved unit points into buf_, so it has to be used before the next fill, which may
// move or reallocate the bytes.
std::optional<Result<std::optional<Parsed>>> Session::buffered_unit() {
    auto parsed = parse_unit(std::span<const uint8_t>(buf_.data() + start_, end_ - start_), kLimits);
    if (!parsed) return Result<std::optional<Parsed>>(parsed.error().context("resposta RTSP"));
    if (!*parsed) return std::nullopt;
    start_ += (*parsed)->consumed;
    return parsed;
}

// Reads once and appends to buf_. The result is false when the server closed between units;
// closing with part of a unit buffered is an error.
awaitable<Result<bool>> Session::fill() {
    if (start_ == end_) start_ = end_ = 0;
    if (end_ == buf_.size()) {
        if (start_ > 0) {
            // Space is reclaimed only when the end of the buffer is reached: with start_ 60000 and
            // end_ 65536, the 5536 unread bytes move to the front.
            std::copy(buf_.begin() + start_, buf_.begin() + end_, buf_.begin());
            end_ -= start_;
            start_ = 0;
        } else if (buf_.size() < kBufferCap) {
            // The size begins at 64 KiB and doubles up to kBufferCap. Reaching the cap with
            // nothing consumed means a single unit fills the whole buffer, which is the error
            // below.
            buf_.resize(std::min(kBufferCap, std::max<size_t>(64 * 1024, buf_.size() * 2)));
        } else {
            co_return Error("mensagem longa demais").context("resposta RTSP");
        }
    }
    auto [ec, n] = co_await socket_.async_read_some(asio::buffer(buf_.data() + end_, buf_.size() - end_), use_tuple);
    if (ec == asio::error::eof || (!ec && n == 0)) {
        if (start_ == end_) co_return false;
        co_return Error("conexão encerrada no meio de uma mensagem").context("resposta RTSP");
    }
    if (ec) co_return Error(ec.message()).context("recepção RTSP");
    end_ += n;
    co_return true;
}

// Waits for one complete unit; an empty result means that the server closed the connection between
// units.
awaitable<Result<std::optional<Parsed>>> Session::read_unit() {
    while (true) {
        if (auto unit = buffered_unit()) co_return std::move(*unit);
        auto more = co_await fill();
        if (!more) co_return more.error();
        if (!*more) break;
    }
    co_return Result<std::optional<Parsed>>(std::nullopt);
}

// Sends without waiting for the reply; next recognises it later by keepalive_cseq_.
awaitable<Result<void>> Session::send_keepalive() {
    keepalive_cseq_ = ++cseq_;
    // Built apart: GCC 12 frees a conditional's result twice when it is made
    // inside the co_await's operands.
    std::string bytes = keepalive_options_ ? build("OPTIONS", url_, {}, keepalive_cseq_)
                                           : build("GET_PARAMETER", session_control_, {}, keepalive_cseq_);
    co_return co_await write(std::move(bytes));
}

// Returns a message only if it is a response. Media is queued and server requests are answered
// here, and both give an empty optional that tells the caller to read on.
awaitable<Result<std::optional<Message>>> Session::take_response(Parsed& unit) {
    if (auto* data = std::get_if<Interleaved>(&unit.unit)) {
        on_interleaved(*data);
        co_return std::optional<Message>();
    }
    auto& m = std::get<Message>(unit.unit);
    if (!m.response) {
        if (auto a = co_await answer_server_request(m); !a) co_return a.error();
        co_return std::optional<Message>();
    }
    co_return std::optional<Message>(std::move(m));
}

// Returns the reply to one request, connecting first if needed. The two flags bound the loop: a
// challenge is answered once, and a lost connection is retried once.
awaitable<Result<Message>> Session::request(std::string method, std::string url,
                                            std::vector<std::pair<std::string, std::string>> extra) {
    bool answered_challenge = false;
    bool reconnected = false;
    while (true) {
        if (!connected_) {
            if (auto c = co_await connect(); !c) co_return c.error();
        }
        // Each attempt takes a new number, so a reply to an earlier one is not mistaken for this
        // one's.
        int cseq = ++cseq_;
        auto sent = co_await write(build(method, url, extra, cseq));
        std::optional<Message> reply;
        Result<void> failure;
        if (!sent) {
            failure = sent;
        } else {
            // Media and server requests may come before the reply, so units are read until it
            // turns up. A response without a CSeq is taken as the reply.
            while (!reply) {
                auto unit = co_await read_unit();
                if (!unit) {
                    failure = unit.error();
                    break;
                }
                if (!*unit) {
                    failure = Error("conexão encerrada pelo servidor").context("RTSP " + method);
                    break;
                }
                auto response = co_await take_response(**unit);
                if (!response) co_return response.error();
                if (!*response) continue;
                if ((*response)->cseq() && *(*response)->cseq() != cseq) continue;  // a late keep-alive reply
                reply = std::move(*response);
            }
        }
        // Without a reply, failure holds the reason. Once a session id exists no new connection is
        // tried, and the error goes to the caller.
        if (!reply) {
            // A server may close the connection after a 401; try once more on a new one.
            if (answered_challenge && !reconnected && session_id_.empty()) {
                reconnected = true;
                connected_ = false;
                continue;
            }
            co_return failure.error();
        }
        // Credentials go only to the host and port they were given for, never
        // to another one a redirect led to.
        bool own_host = host_ == creds_host_ && port_ == creds_port_;
        // A second 401 after the answer falls through to status_error below, the form of error
        // that rejected_login recognises.
        if (reply->status == 401 && options_.creds && own_host && !answered_challenge) {
            auto challenge = auth::pick_challenge(reply->all("WWW-Authenticate"));
            if (!challenge) co_return status_error(method, *reply);
            auth_.emplace(std::move(*challenge), *options_.creds);
            answered_challenge = true;
            // The server has announced that it will close, so the retry opens a new connection
            // instead of writing to this one.
            if (auto c = reply->header("Connection"); c && iequals(trim(*c), "close")) connected_ = false;
            continue;
        }
        // Only DESCRIBE hands a redirect to its caller; for other methods a 3xx is an error like
        // any status outside 200 to 299.
        bool redirect = method == "DESCRIBE" && reply->status >= 300 && reply->status < 400 && reply->header("Location");
        if (!redirect && (reply->status < 200 || reply->status >= 300)) co_return status_error(method, *reply);
        co_return std::move(*reply);
    }
}

// The three known methods get a plain 200 without a body, and others a 501. The CSeq is copied
// back, cut to 16 characters, so that the server can match the reply.
awaitable<Result<void>> Session::answer_server_request(const Message& m) {
    std::string status = (m.method == "OPTIONS" || m.method == "GET_PARAMETER" || m.method == "SET_PARAMETER")
                             ? "200 OK"
                             : "501 Not Implemented";
    std::string reply = "RTSP/1.0 " + status + "\r\n";
    if (auto c = m.header("CSeq")) reply += "CSeq: " + std::string(trim(*c).substr(0, 16)) + "\r\n";
    reply += "\r\n";
    co_return co_await write(std::move(reply));
}

// Sorts a packet by channel. Video goes through the depacketizer and comes out as frames; the rest
// is queued as an item with only its kind and channel, and is dropped when the queue is full.
void Session::on_interleaved(const Interleaved& data) {
    auto other = [&](OtherItem::Kind k) {
        if (pending_.size() < kMaxPending) pending_.push_back(OtherItem{k, data.channel});
    };
    if (data.channel == rtp_channel_) {
        if (!depacketizer_)
            return other(streams_[*setup_index_].media == "audio" ? OtherItem::Kind::Audio : OtherItem::Kind::Data);
        auto packet = parse_rtp(data.payload);
        if (packet) depacketizer_->push(*packet);
        // One packet can complete several frames, so the depacketizer is emptied each time, even
        // when the queue has no room for them.
        while (auto f = depacketizer_->pop()) {
            // With 3 MiB queued a 2 MiB frame is dropped, since 5 MiB exceeds the limit; with an
            // empty queue even a 5 MiB frame goes in.
            bool full = pending_.size() >= kMaxPending ||
                        (!pending_.empty() && pending_bytes_ + f->data.size() > kMaxPendingBytes);
            if (full) {
                // No room: the next frame queued tells of the change instead.
                params_change_dropped_ |= f->params_changed;
                continue;
            }
            f->params_changed |= std::exchange(params_change_dropped_, false);
            // changed_params_ gets one entry for each queued frame with the flag set, in queue
            // order. next removes one per such frame, so the two must stay in step.
            if (f->params_changed) changed_params_.push_back(depacketizer_->params());
            pending_bytes_ += f->data.size();
            pending_.push_back(std::move(*f));
        }
    } else if (data.channel == rtcp_channel_) {
        other(OtherItem::Kind::Rtcp);
    } else {
        other(OtherItem::Kind::UnknownChannel);
    }
}

// Sets up a single stream; a second call after a successful one is an error.
awaitable<Result<void>> Session::setup(size_t index) {
    if (index >= streams_.size()) co_return Error("stream inexistente").context("RTSP SETUP");
    if (setup_index_) co_return Error("já há um stream configurado").context("RTSP SETUP");
    const StreamInfo& info = streams_[index];
    // The description already showed a picture that the client does not take, so no request is
    // sent.
    if (info.refused) co_return *info.refused;
    std::string url = resolve_control(base_url_, info.control);
    std::vector<std::pair<std::string, std::string>> extra;
    extra.emplace_back(std::string("Transport"), std::string("RTP/AVP/TCP;unicast;interleaved=0-1"));
    auto resp = co_await request("SETUP", url, std::move(extra));
    if (!resp) co_return resp.error();
    auto sh = resp->header("Session");
    if (!sh) co_return Error("resposta sem Session").context("RTSP SETUP");
    auto session = parse_session_header(*sh);
    if (session.id.empty() || session.id.size() > 256) co_return Error("Session inválida").context("RTSP SETUP");
    session_id_ = session.id;
    int timeout = session.timeout.value_or(60);
    // Keep-alives go out at half the session timeout: 60 s, also the default, gives 30000 ms. The
    // floor of 500 ms is what a timeout of 1 s gives.
    keepalive_interval_ = std::chrono::milliseconds(std::max(500, timeout * 1000 / 2));
    // These are the channels asked for above; they stand unless the reply's Transport names
    // others.
    rtp_channel_ = 0;
    rtcp_channel_ = 1;
    if (auto t = resp->header("Transport")) {
        if (auto ch = interleaved_channels(*t)) {
            rtp_channel_ = ch->first;
            rtcp_channel_ = ch->second;
        }
    }
    // Stored only after the reply has been accepted, so after a failed SETUP another index can
    // still be tried.
    setup_index_ = index;
    if (info.media == "video" && (info.encoding == "h264" || info.encoding == "h265"))
        depacketizer_.emplace(info.encoding, info.params);
    co_return Result<void>();
}

// Starts the stream chosen by setup. Media that overtakes the reply is queued by request and
// handed out by next.
awaitable<Result<void>> Session::play() {
    if (!setup_index_) co_return Error("PLAY sem SETUP").context("RTSP PLAY");
    std::vector<std::pair<std::string, std::string>> extra;
    extra.emplace_back(std::string("Range"), std::string("npt=0.000-"));
    auto resp = co_await request("PLAY", session_control_, std::move(extra));
    if (!resp) co_return resp.error();
    playing_ = true;
    // The keep-alive clock starts with playback; next sends none before that.
    next_keepalive_ = std::chrono::steady_clock::now() + keepalive_interval_;
    co_return Result<void>();
}

// Returns the next item, an error, or an empty optional once the server has closed the connection.
// Queued items come before any reading, and the keep-alive is checked on each pass that finds the
// queue empty.
awaitable<Result<std::optional<Item>>> Session::next() {
    while (true) {
        // Nothing of a stream with a refused picture is handed on: a decoder
        // would take that picture from the frame's own parameter sets.
        if (depacketizer_ && depacketizer_->refused()) co_return *depacketizer_->refused();
        if (!pending_.empty()) {
            Item item = std::move(pending_.front());
            pending_.pop_front();
            if (auto* f = std::get_if<VideoFrame>(&item)) {
                // Takes off what on_interleaved added for this frame; other items do not count
                // towards the bytes.
                pending_bytes_ -= f->data.size();
                if (f->params_changed && !changed_params_.empty()) {
                    // The parameters as they stood after this frame, even if later ones are queued.
                    streams_[*setup_index_].params = std::move(changed_params_.front());
                    changed_params_.pop_front();
                }
            }
            co_return std::optional<Item>(std::move(item));
        }
        if (playing_ && std::chrono::steady_clock::now() >= next_keepalive_) {
            // Moved on before sending, so the following interval runs from now and not from the
            // end of the write.
            next_keepalive_ = std::chrono::steady_clock::now() + keepalive_interval_;
            if (auto w = co_await send_keepalive(); !w) co_return w.error();
        }
        // Most units are already buffered: a packet read brings several.
        auto got = buffered_unit();
        if (!got) {
            std::optional<Result<bool>> more;
            if (playing_) {
                // Keep-alives go out on time even while the server sends nothing.
                using namespace asio::experimental::awaitable_operators;
                asio::steady_timer timer(ex_, next_keepalive_);
                auto raced = co_await (fill() || timer.async_wait(asio::use_awaitable));
                // Index 1 means that the timer ended first. The loop starts again, and the check
                // above then finds the keep-alive due.
                if (raced.index() == 1) continue;
                more.emplace(std::move(std::get<0>(raced)));
            } else {
                more.emplace(co_await fill());
            }
            if (!*more) co_return more->error();
            // The server closed between units, which ends the stream without an error.
            if (!**more) co_return std::optional<Item>();
            continue;
        }
        auto& unit = *got;
        if (!unit) co_return unit.error();
        if (!*unit) co_return std::optional<Item>();
        auto response = co_await take_response(**unit);
        if (!response) co_return response.error();
        // Media or a server request was dealt with; going round again picks up whatever it queued.
        if (!*response) continue;
        const Message& m = **response;
        // Only a refusal of the latest GET_PARAMETER keep-alive matters here; other responses are
        // dropped. Testing keepalive_options_ makes the switch happen once, so a refused OPTIONS
        // is not sent again at once.
        if (m.cseq() == keepalive_cseq_ && !keepalive_options_ && (m.status == 405 || m.status == 501 || m.status == 551)) {
            // GET_PARAMETER refused: keep the session alive with OPTIONS from now on.
            keepalive_options_ = true;
            if (auto w = co_await send_keepalive(); !w) co_return w.error();
        }
    }
}

// "RTSP DESCRIBE: 401 Unauthorized" is a rejected login and "RTSP SETUP: 404 Not Found" is not. A
// connection closed during a request has the same prefix but no status behind the colon, so it
// does not match either.
bool rejected_login(const Error& error) {
    // status_error's text: "RTSP {method}: {status} {reason}".
    std::string text = error.text();
    if (!text.starts_with(kRequestContext)) return false;
    auto colon = text.find(": ", kRequestContext.size());
    if (colon == std::string::npos) return false;
    std::string_view status = std::string_view(text).substr(colon + 2);
    return status == "401" || status.starts_with("401 ");
}

}  // namespace tarvo::rtsp
