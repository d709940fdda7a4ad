// RTSP wire format: reading responses, server requests and interleaved
// ($-framed) data from a byte buffer, and writing requests. Reading is
// bounded by Limits so a hostile peer cannot make us buffer without end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace tarvo::rtsp {

struct Limits {
    size_t line = 8 * 1024;
    size_t header_section = 64 * 1024;
    size_t headers = 128;
    size_t body = 1024 * 1024;
};

struct Message {
    bool response = true;
    int status = 0;        // responses
    std::string reason;    // responses
    std::string method;    // server requests
    std::string uri;       // server requests
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First value of a header, by case-insensitive name.
    std::optional<std::string_view> header(std::string_view name) const;
    std::vector<std::string> all(std::string_view name) const;
    std::optional<int> cseq() const;
};

struct Interleaved {
    uint8_t channel = 0;
    std::span<const uint8_t> payload;  // points into the parsed buffer
};

using Unit = std::variant<Message, Interleaved>;

struct Parsed {
    Unit unit;
    size_t consumed = 0;
};

// The next unit at the start of `buf`: nullopt when more bytes are needed,
// an error when the bytes cannot be RTSP or exceed the limits.
Result<std::optional<Parsed>> parse_unit(std::span<const uint8_t> buf, const Limits& limits = {});

std::string format_request(std::string_view method, std::string_view uri,
                           const std::vector<std::pair<std::string, std::string>>& headers);

// Session header: "id;timeout=60" gives the id and the timeout in seconds.
struct SessionHeader {
    std::string id;
    std::optional<int> timeout;
};
SessionHeader parse_session_header(std::string_view value);

}  // namespace tarvo::rtsp
