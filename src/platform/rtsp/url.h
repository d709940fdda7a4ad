// RTSP address handling: splitting off credentials, redacting for logs and
// resolving media control URLs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/rtsp/types.h"

namespace tarvo::rtsp {

struct Target {
    std::string host;
    std::string port;                      // "554" when the URL gives none
    std::string url;                       // the URL as sent on the wire: no user-info
    std::optional<Credentials> userinfo;   // credentials written in the URL, decoded
};

// Parses an rtsp:// URL. The error's text never contains the URL's user-info.
Result<Target> parse_target(std::string_view url);

// Where a URL's authority lies: from the end of "://" to the first "/",
// "?" or "#" after it (or the end of the text). Only there can user-info
// stand; an "@" in the path, query or fragment is part of them. None
// without a scheme.
struct Authority {
    std::size_t begin = 0;
    std::size_t end = 0;
};
std::optional<Authority> authority_of(std::string_view url);

// A URL with its user-info taken out: the authority up to its last "@", so a
// password holding "@" or ":" unescaped is taken whole. The user is the part
// before the first ":", the password the rest, both percent-decoded (kept as
// written where an escape is malformed). Without scheme or without an "@" in
// the authority the URL comes back unchanged, without credentials.
struct SplitUrl {
    std::string url;
    std::optional<Credentials> userinfo;
};
SplitUrl split_userinfo(std::string_view url);

// What redact_url gives for a text it cannot show safely.
inline constexpr const char* kUnreadableUrl = "<URL ilegível>";

// The URL for logs: the parsed URL without the user-info of its authority,
// cut at the first "?" (no query). A text that does not parse as a URL with
// an authority (a port that is no number included), or that holds an "@"
// after its authority, gives kUnreadableUrl: it may hide credentials
// ("rtsp://admin:12/34@host/live" parses as host "admin", port 12).
std::string redact_url(std::string_view url);

// A password typed unescaped into a URL, as the URL shows it: `by` is the
// "/", "?" or "#" that ends the authority, when that authority could be a
// user and the start of a password (a name without a dot, then ":" and no
// "@": "admin:12", "admin:") and an "@" after it is followed by what reads
// as a host[:port] (an IPv6 address in brackets, a name or IPv4 address
// with a dot or a port, or a bare name before a "/"), then "/", "?", "#" or
// the end. `or_host_and_port` tells that the authority reads as a host and
// a port just as well ("nvr:554": digits after the ":"), so the "@" may
// belong to the path, query or fragment instead.
// "rtsp://admin:/34@10.0.0.1/live" gives '/' without the second reading,
// "rtsp://nvr:554/cam@1/stream" '/' with it; "rtsp://h/live@main/x" and
// "rtsp://10.0.0.5:554/cam@1" give none.
struct PasswordCut {
    char by = '/';
    bool or_host_and_port = false;
    bool operator==(const PasswordCut&) const = default;
};
std::optional<PasswordCut> password_cut_by(std::string_view url);

// A media control URL resolved against the base: "*" or empty gives the
// base, an absolute URL stays as it is, a relative one is appended to the
// base with a "/" in between (cameras put queries in their base URLs, so
// RFC 3986 merging would lose the stream path).
std::string resolve_control(std::string_view base, std::string_view control);

}  // namespace tarvo::rtsp
