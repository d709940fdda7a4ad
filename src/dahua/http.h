// GET requests to a device's HTTP CGI interface, answering its 401 once:
// with Digest (MD5) when the device offers a Digest challenge, with Basic
// when it offers a Basic one or none; never with a password otherwise.
// Every call builds its own connection (connect time-out 4 s) and keeps
// nothing. Runs in a coroutine on any executor (the callers use
// stream::RUNTIME).
//
//   auto r = co_await dahua::get(device, "/cgi-bin/snapshot.cgi?channel=1", std::chrono::seconds(8));
//   if (!r) return r.error();                    // its text() names the cause chain
//   auto text = co_await r->body(1 << 20);       // or r->next_chunk() in a loop
//   auto jpeg = co_await r->body(16 << 20, dahua::picture_budget(), dahua::NoRoom::fail);
//
// A whole body is read into one buffer: sized from Content-Length when the
// response gives one (a length over the limit is refused before anything
// of the body is read), else grown as the body arrives.
//
// Error texts callers rely on: "desafio digest inválido" (a Digest
// challenge without realm or nonce), "usuário ou senha inválidos" (401
// again after the Digest answer), "status HTTP <code> <reason>" for 4xx and
// 5xx (a 401 after Basic included), and "timeout" in every time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "dahua/body_budget.h"
#include "dahua/device.h"
#include "platform/result.h"

namespace dahua {

using Clock = std::chrono::steady_clock;

inline constexpr auto kConnectTimeout = std::chrono::seconds(4);
inline constexpr const char* kBadChallenge = "desafio digest inválido";
inline constexpr const char* kBadCredentials = "usuário ou senha inválidos";

// A body read into memory with the bytes of the budget it holds; the hold
// goes back when the Body is dropped (so keep the bytes in it).
struct Body {
    BodyHold hold;  // declared first: given back after the bytes are freed
    std::vector<std::uint8_t> bytes;
};

// What a body does when its budget has no room for it: fail at once, or,
// for a body whose length the response gives, wait for room until the
// request's time-out.
enum class NoRoom { fail, wait };

// A response whose status is outside 400 to 599, its body not read yet.
// The overall time-out of its request, if any, still bounds the reads.
class Response {
public:
    struct Connection;
    explicit Response(std::unique_ptr<Connection> c);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    unsigned status() const;
    // Every WWW-Authenticate value, in order.
    std::vector<std::string> challenges() const;

    // The whole body (bytes in a string); an error when it is longer than
    // `limit` bytes, nothing more of it read then.
    boost::asio::awaitable<tarvo::Result<std::string>> body(std::size_t limit);

    // The same, its bytes taken from `budget` before they are read: the
    // whole Content-Length at once, or, without one, piece by piece as the
    // buffer grows (the hold counts the buffer's capacity). An error
    // (kNoRoom under "resposta HTTP") when the budget has no room, also
    // midway through a body without a length; whatever was taken goes back
    // on every failure, time-out and cancellation.
    boost::asio::awaitable<tarvo::Result<Body>> body(std::size_t limit, BodyBudget budget, NoRoom no_room);

    // The body piece by piece as it arrives (never empty); none at its end.
    boost::asio::awaitable<tarvo::Result<std::optional<std::string>>> next_chunk();

private:
    std::unique_ptr<Connection> c_;
};

// GET http://host:http_port<path>. `timeout` bounds each request sent, from
// connecting until its body has been read; none means no limit.
// `header_timeout` bounds each request sent from connecting until its
// response's header is in (a long-lived body then runs on without it). A host that
// could change the request (blank, control character, "/", "@", "?", "#",
// "\", or ":" outside brackets) is an error and nothing is sent; so is a
// user or password holding a CR, LF or NUL.
boost::asio::awaitable<tarvo::Result<Response>> get(Device device, std::string path,
                                                   std::optional<Clock::duration> timeout,
                                                   std::optional<Clock::duration> header_timeout = std::nullopt);

}  // namespace dahua
