/*
 * Sends a GET to a device and hands back the response with its header parsed and its body still to
 * be read. get checks the host and credentials, sends once without an Authorization, and on a 401
 * sends at most once more, on a new connection, with the answer that offer_of allows. Each send
 * puts socket, read buffer, parser and deadline into one Connection, which the Response then owns
 * and later reads continue from. Body reads all pass through read_some_into, which sets the
 * stream's expiry again before each one. Failures travel as Result errors with the failed step as
 * context.
 */
#include "dahua/http.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "dahua/digest.h"
#include "platform/async/timeout.h"
#include "platform/auth/auth.h"
#include "platform/auth/base64.h"
#include "store/id.h"

namespace dahua {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::ip::tcp;
using tarvo::Error;
using tarvo::Result;

// Makes each Asio operation return its error code as a tuple element instead of throwing, so
// failures can become Result errors.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Reading the header may already pull the first body bytes into buffer, so body reads must go on
// with this same buffer and parser.
struct Response::Connection {
    explicit Connection(asio::any_io_executor ex) : stream(std::move(ex)) {
        parser.body_limit(boost::none);  // callers set their own limits
    }

    // Gives the next operation what is left of the overall time-out.
    void arm() { arm(deadline); }
    // The stream keeps an expiry until it is changed. Without the expires_never branch, a body
    // with no overall time-out would still be cut off at the instant set for its header.
    void arm(std::optional<Clock::time_point> until) {
        if (until) stream.expires_at(*until);
        else stream.expires_never();
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    std::optional<Clock::time_point> deadline;
};

namespace {

// An I/O failure under the step that had it; beast's own time-out reads as
// ours ("timeout: deadline has elapsed").
Error transport(const boost::system::error_code& ec, const char* step) {
    if (ec == beast::error::timeout) return tarvo::async::deadline_error("timeout").context(step);
    return Error(ec.message()).context(step);
}

Error status_error(unsigned status) {
    std::string text = "status HTTP " + std::to_string(status);
    auto reason = http::obsolete_reason(http::int_to_status(status));
    // A code Beast does not know has no useful reason text, so only its number is shown: 404 gives
    // "status HTTP 404 Not Found", 470 just "status HTTP 470".
    if (http::int_to_status(status) != http::status::unknown) text += " " + std::string(reason);
    return Error(std::move(text));
}

Error too_long(std::size_t limit) {
    return Error("corpo maior que " + std::to_string(limit) + " bytes").context("resposta HTTP");
}

// One read of the body into the `size` bytes at `data`: how many it put there.
awaitable<Result<std::size_t>> read_some_into(Response::Connection& c, void* data, std::size_t size) {
    auto& body = c.parser.get().body();
    body.data = data;
    body.size = size;
    c.arm();
    auto [ec, n] = co_await http::async_read_some(c.stream, c.buffer, c.parser, use_tuple);
    // Beast lowers body.size as it fills the space, so the difference is what arrived: 65536
    // offered with 64000 left means 1536 bytes.
    const std::size_t got = size - body.size;
    // The parser outlives the caller's memory, so the pointer is not left in it.
    body.data = nullptr;
    body.size = 0;
    // need_buffer only says that the given space is full, so it counts as success. A success may
    // also bring 0 bytes, for instance when only chunk framing was read, which is why callers go
    // by is_done and not by a zero.
    if (ec && ec != http::error::need_buffer) co_return transport(ec, "resposta HTTP");
    co_return got;
}

// The whole body into `out` (a std::string or a byte vector, empty): one
// buffer of the response's Content-Length, or, without one, a buffer
// doubled as the body arrives, up to `limit`, each growth taken from
// `hold` first (when given) so that it counts the buffer's capacity.
template <class Buffer>
awaitable<Result<void>> read_body(Response::Connection& c, Buffer& out, std::size_t limit, BodyHold* hold) {
    if (auto length = c.parser.content_length()) {
        // Comes before the resize, so an excessive announced length is refused without allocating
        // anything.
        if (*length > limit) co_return too_long(limit);
        out.resize(*length);
        std::size_t got = 0;
        while (!c.parser.is_done() && got < out.size()) {
            auto n = co_await read_some_into(c, out.data() + got, out.size() - got);
            if (!n) co_return n.error();
            got += *n;
        }
        co_return Result<void>();
    }
    constexpr std::size_t kFirst = 64 * 1024;
    std::size_t got = 0;
    while (!c.parser.is_done()) {
        if (got == out.size()) {
            if (got == limit) {
                // Full to the limit: one byte more makes the body too long.
                char probe = 0;
                // Zero bytes here do not prove the end; the loop asks the parser again, since the
                // framing that closes a chunked body may still be on its way.
                auto n = co_await read_some_into(c, &probe, 1);
                if (!n) co_return n.error();
                if (*n > 0) co_return too_long(limit);
                continue;
            }
            // With a limit of 100000 the buffer goes from 0 to 65536, then to 100000 instead of
            // 131072, and after that only the probe above runs.
            const std::size_t next = std::min(limit, std::max(kFirst, got * 2));
            // Only the difference is taken: going from 65536 to 131072 with 65536 held asks for
            // 65536 more. The inner min keeps the unsigned subtraction from wrapping when the hold
            // already covers the new size.
            if (hold && !hold->grow(next - std::min(next, hold->bytes())))
                co_return Error(kNoRoom).context("resposta HTTP");
            out.reserve(next);
            out.resize(next);
        }
        auto n = co_await read_some_into(c, out.data() + got, out.size() - got);
        if (!n) co_return n.error();
        got += *n;
    }
    // Cuts the unused tail off the length only; the capacity stays, and that is what the hold
    // counts.
    out.resize(got);
    co_return Result<void>();
}

// The host as the resolver takes it (without the brackets of an IPv6
// literal), or none when it could change the request.
std::optional<std::string> request_host(std::string_view host) {
    // "[::1]" becomes "::1", while "[cam]" is refused because brackets must enclose an IPv6
    // address. "[]" is too short for this branch and fails on its brackets in the loop below.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        boost::system::error_code ec;
        auto inner = std::string(host.substr(1, host.size() - 2));
        (void)asio::ip::make_address_v6(inner, ec);
        if (ec) return std::nullopt;
        return inner;
    }
    if (host.empty()) return std::nullopt;
    for (char ch : host) {
        // Where char is signed, bytes from 0x80 up are negative and would be refused as control
        // characters without this cast.
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
        if (std::string_view("/@?#\\:[]").find(ch) != std::string_view::npos) return std::nullopt;
    }
    return std::string(host);
}

// Both strings are taken by value so that they live in the coroutine's frame while the lookup
// runs, even if the caller passed a temporary.
awaitable<Result<tcp::resolver::results_type>> resolve(std::string host, std::string port) {
    tcp::resolver resolver(co_await asio::this_coro::executor);
    auto [ec, results] = co_await resolver.async_resolve(host, port, use_tuple);
    if (ec) co_return Error(ec.message()).context("resolução do endereço HTTP");
    co_return results;
}

awaitable<Result<void>> connect(Response::Connection& c, const std::string& host, std::uint16_t port,
                                std::optional<Clock::time_point> deadline) {
    // One instant covers lookup and connecting together: a lookup of 3 s leaves 1 s to connect. An
    // earlier deadline shortens it further. The stream's expiry does not reach the resolver, so
    // the lookup below gets what is left of the same limit through with_timeout.
    auto limit = Clock::now() + kConnectTimeout;
    if (deadline) limit = std::min(limit, *deadline);
    c.stream.expires_at(limit);
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (!ec) {
        // An address needs no resolver (whose wait a time-out cannot cut short).
        auto [cec] = co_await c.stream.async_connect(tcp::endpoint(address, port), use_tuple);
        if (cec) co_return transport(cec, "conexão HTTP");
        co_return Result<void>();
    }
    auto results = co_await tarvo::async::with_timeout(limit - Clock::now(), resolve(host, std::to_string(port)),
                                                       "timeout");
    if (!results) co_return std::move(results).context("conexão HTTP").error();
    auto [cec, endpoint] = co_await c.stream.async_connect(*results, use_tuple);
    if (cec) co_return transport(cec, "conexão HTTP");
    co_return Result<void>();
}

// One GET on a connection of its own, up to the end of the response's header.
awaitable<Result<Response>> send(const Device& device, const std::string& host, const std::string& path,
                                 std::optional<Clock::duration> timeout, std::optional<Clock::duration> header_timeout,
                                 std::optional<std::string> authorization) {
    auto c = std::make_unique<Response::Connection>(co_await asio::this_coro::executor);
    auto start = Clock::now();
    if (timeout) c->deadline = start + *timeout;
    // Until its header is in, the header time-out bounds the request too.
    auto header_by = c->deadline;
    // The earlier bound wins: 8 s overall and 30 s for the header give 8 s. The max stands in for
    // a missing overall time-out, so the header's bound then applies alone; with neither,
    // header_by stays empty and only connecting is limited.
    if (header_timeout) header_by = std::min(header_by.value_or(Clock::time_point::max()), start + *header_timeout);
    if (auto r = co_await connect(*c, host, device.http_port, header_by); !r) co_return r.error();

    http::request<http::empty_body> request{http::verb::get, path, 11};
    // Uses the host as configured, not the stripped one, because an IPv6 literal needs its
    // brackets before the port: "[::1]:80".
    request.set(http::field::host, device.host + ":" + std::to_string(device.http_port));
    if (authorization) request.set(http::field::authorization, *authorization);
    c->arm(header_by);
    auto [wec, written] = co_await http::async_write(c->stream, request, use_tuple);
    if (wec) co_return transport(wec, "envio HTTP");
    c->arm(header_by);
    auto [rec, read] = co_await http::async_read_header(c->stream, c->buffer, c->parser, use_tuple);
    if (rec) co_return transport(rec, "resposta HTTP");
    co_return Response(std::move(c));
}

// Turns a 4xx or 5xx into an error and passes the rest on, earlier errors included. A redirect is
// not followed: a 302 reaches the caller as an ordinary response.
Result<Response> checked(Result<Response> r) {
    if (r && r->status() >= 400 && r->status() <= 599) return status_error(r->status());
    return r;
}

// digest_header copies challenge values into the next request's header; this test keeps line
// breaks and other control characters out of them.
bool printable(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return (c >= 0x20 && c <= 0x7e) || c == '\t';
    });
}

// Compares a prefix and folds only the value's case, so scheme must be given in lower case.
bool scheme_is(std::string_view value, std::string_view scheme) {
    if (value.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != scheme[i]) return false;
    return true;
}

// What the 401 offers: its first usable Digest challenge, and whether Basic
// may be sent (a Basic challenge, or no challenge at all).
struct Offer {
    std::optional<std::string> digest;
    bool basic = false;
};

// A Digest and a Basic challenge together set both fields, and get then prefers Digest. A lone
// Negotiate challenge sets neither, so no credentials are sent.
Offer offer_of(const std::vector<std::string>& challenges) {
    Offer offer;
    for (std::string_view value : challenges) {
        if (!offer.digest && value.size() >= 6 && printable(value) && scheme_is(value, "digest"))
            offer.digest = std::string(value);
        // Without a space or tab the whole value is the scheme, so a bare "Basic" counts too.
        auto scheme = value.substr(0, value.find_first_of(" \t"));
        if (scheme.size() == 5 && scheme_is(scheme, "basic")) offer.basic = true;
    }
    if (challenges.empty()) offer.basic = true;
    return offer;
}

}  // namespace

// These members are defined here because unique_ptr needs the complete Connection to destroy it,
// and the header only declares that type. A moved-from Response has no connection and must not be
// used.
Response::Response(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

unsigned Response::status() const { return c_->parser.get().result_int(); }

std::vector<std::string> Response::challenges() const {
    std::vector<std::string> out;
    auto [it, end] = c_->parser.get().equal_range(http::field::www_authenticate);
    for (; it != end; ++it) out.emplace_back(it->value());
    return out;
}

awaitable<Result<std::optional<std::string>>> Response::next_chunk() {
    constexpr std::size_t kPiece = 64 * 1024;
    std::string piece(kPiece, '\0');
    for (;;) {
        // Tested before reading, so a call after the end gives none again without touching the
        // socket.
        if (c_->parser.is_done()) co_return std::optional<std::string>();
        auto got = co_await read_some_into(*c_, piece.data(), piece.size());
        if (!got) co_return got.error();
        // A read that brought no body bytes goes round again, since handing out an empty piece
        // would break the promise that pieces are never empty.
        if (*got > 0) {
            piece.resize(*got);
            co_return std::optional<std::string>(std::move(piece));
        }
    }
}

awaitable<Result<std::string>> Response::body(std::size_t limit) {
    std::string out;
    if (auto r = co_await read_body(*c_, out, limit, nullptr); !r) co_return r.error();
    co_return out;
}

awaitable<Result<Body>> Response::body(std::size_t limit, BodyBudget budget, NoRoom no_room) {
    Body out;
    if (auto length = c_->parser.content_length()) {
        // read_body makes the same check, but here it comes before the budget, so a body that will
        // be refused neither takes room nor waits for it.
        if (*length > limit) co_return too_long(limit);
        if (no_room == NoRoom::fail) {
            auto now = budget.try_take(*length);
            if (!now) co_return Error(kNoRoom).context("resposta HTTP");
            out.hold = std::move(*now);
        } else {
            // Waiting for room uses up the same deadline as the reads after it; a request without
            // a time-out waits as long as it takes.
            auto taken = co_await budget.take(*length, c_->deadline);
            if (!taken) co_return std::move(taken).context("resposta HTTP").error();
            out.hold = std::move(*taken);
        }
    } else {
        // Without a length there is no amount to wait for, so no_room has no effect here:
        // read_body grows the hold and fails as soon as a growth does not fit.
        out.hold = budget.empty_hold();
    }
    if (auto r = co_await read_body(*c_, out.bytes, limit, &out.hold); !r) co_return r.error();
    co_return out;
}

awaitable<Result<Response>> get(Device device, std::string path, std::optional<Clock::duration> timeout,
                                std::optional<Clock::duration> header_timeout) {
    auto host = request_host(device.host);
    if (!host) co_return Error("host com caracteres não permitidos").context("endereço HTTP inválido");
    if (!tarvo::auth::credentials_safe(device.user, device.password))
        co_return Error(tarvo::auth::kUnsafeCredentials).context("credenciais HTTP inválidas");

    Offer offer;
    {
        auto first = co_await send(device, *host, path, timeout, header_timeout, std::nullopt);
        // Transport errors leave here too; only a 401 goes on to a second request.
        if (!first || first->status() != 401) co_return checked(std::move(first));
        // The challenges are copied into offer, which therefore stays valid once the first
        // response is gone.
        offer = offer_of(first->challenges());
    }  // the 401's body is not read; its connection closes here

    if (offer.digest) {
        // The hashed uri and the path sent must be the same string, or the device computes a
        // different hash. The new id gives each answer its own cnonce.
        auto authorization = digest_header(*offer.digest, device.user, device.password, path, store::new_id());
        if (!authorization) co_return Error(kBadChallenge);
        auto second = co_await send(device, *host, path, timeout, header_timeout, std::move(authorization));
        // A second 401 ends the call instead of starting another round, even if it carries a new
        // challenge.
        if (second && second->status() == 401) co_return Error(kBadCredentials);
        co_return checked(std::move(second));
    }
    // Basic sends the password in the clear: only to a device that asks for
    // it, or that names no scheme at all.
    if (!offer.basic) co_return status_error(401);
    // A 401 to this request passes through checked and reads "status HTTP 401 Unauthorized", not
    // kBadCredentials.
    std::string basic = "Basic " + tarvo::auth::base64_encode(device.user + ":" + device.password);
    co_return checked(co_await send(device, *host, path, timeout, header_timeout, std::move(basic)));
}

}  // namespace dahua
