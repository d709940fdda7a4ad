/*
 * Pulls a device's address, name and model out of a reply by plain text search, without an XML
 * parser. parse_ws first turns the datagram into valid UTF-8 text of its own, which must outlive
 * the views that tag and split_white take from it. The XAddrs text gives host and port; the Scopes
 * text is searched by scope, which passes its match through pct_decode. A reply without a usable
 * http address is dropped before its scopes are looked at.
 */
#include "discovery/ws_reply.h"

#include <charconv>

#include <boost/url/authority_view.hpp>
#include <boost/url/parse.hpp>

#include "discovery/text.h"
#include "platform/utf8.h"

namespace discovery {
namespace {

constexpr std::uint16_t kDefaultHttpPort = 80;
constexpr std::string_view kScopePrefix = "onvif://www.onvif.org/";

// Whether the ":name>" found at `colon` ends an opening tag "<prefix:name>":
// a non-empty prefix of name characters right after a "<" (a "/" there
// would make it a closing tag).
bool opening_prefixed(std::string_view xml, size_t colon) {
    // In an opening tag d:XAddrs at the start of the text, colon is 2 and the walk meets the
    // bracket with i at 1, so the prefix is one character long. With an empty prefix i still
    // equals colon there, and the answer is false.
    size_t i = colon;
    while (i > 0) {
        char c = xml[i - 1];
        if (c == '<') return i < colon;
        if (c == '/' || c == '>' || c == ':' || c == '"' || c == '\'' || c == '=' || c == ' ' || c == '\t' ||
            c == '\r' || c == '\n')
            return false;
        --i;
    }
    return false;
}

// Gives the index just past the opening tag. A hit that belongs to a closing tag is passed over by
// searching on from the next character.
std::optional<size_t> text_start(std::string_view xml, std::string_view name) {
    std::string prefixed = ":" + std::string(name) + ">";
    for (size_t at = xml.find(prefixed); at != std::string_view::npos; at = xml.find(prefixed, at + 1)) {
        if (opening_prefixed(xml, at)) return at + prefixed.size();
    }
    std::string plain = "<" + std::string(name) + ">";
    size_t at = xml.find(plain);
    if (at != std::string_view::npos) return at + plain.size();
    return std::nullopt;
}

// The -1 for anything but a hex digit lets form_decode use the same function to test and to
// convert.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An incomplete or non-hex escape stays as it is: "%4" and "%zz" come out unchanged. UTF-8 is
// repaired only after all bytes are joined, because one character can span several escapes, as
// "%C3%A3" does for "ã".
std::string form_decode(std::string_view s) {
    std::string bytes;
    bytes.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            bytes += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            bytes += s[i];
        }
    }
    return tarvo::utf8_lossy(bytes);
}

// The explicit port of an http address: none for an empty port or 80, an error
// (nothing usable) for one beyond 65535.
struct Port {
    bool valid = true;
    std::uint16_t value = kDefaultHttpPort;
};

Port port_of(const boost::urls::authority_view& authority) {
    if (!authority.has_port() || authority.port().empty()) return {};
    std::string_view text = authority.port();
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for unsigned long shows in ec; one that fits there but not in 16 bits,
    // such as 70000, is caught by the last test.
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return {.valid = false};
    return {.value = static_cast<std::uint16_t>(value)};
}

}  // namespace

std::optional<std::string_view> tag(std::string_view xml, std::string_view name) {
    auto start = text_start(xml, name);
    if (!start) return std::nullopt;
    // The next closing tag of whatever name ends the text, so an element with children is cut at
    // the first child's end.
    size_t end = xml.find("</", *start);
    if (end == std::string_view::npos) return std::nullopt;
    return xml.substr(*start, end - *start);
}

std::string scope(std::string_view scopes, std::string_view key) {
    // The final slash makes the key match whole: "name" does not pick up a scope filed under
    // "names".
    std::string prefix = std::string(kScopePrefix) + std::string(key) + "/";
    for (auto piece : split_white(scopes)) {
        if (piece.starts_with(prefix)) return pct_decode(piece.substr(prefix.size()));
    }
    return {};
}

std::string pct_decode(std::string_view text) {
    std::string out;
    size_t start = 0;
    // With no "&" left, amp is set to the text's size, so start ends up one beyond it and the loop
    // stops. "a=b&&c" is cut into "a=b", an empty piece and "c", and gives "ab&c".
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view piece = text.substr(start, amp - start);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            if (!out.empty()) out += '&';
            if (eq == std::string_view::npos) {
                out += form_decode(piece);
            } else {
                out += form_decode(piece.substr(0, eq));
                out += form_decode(piece.substr(eq + 1));
            }
        }
        start = amp + 1;
    }
    return out;
}

std::optional<Found> parse_ws(std::span<const std::uint8_t> datagram, std::string_view source) {
    std::string text =
        tarvo::utf8_lossy(std::string_view(reinterpret_cast<const char*>(datagram.data()), datagram.size()));
    if (text.find("ProbeMatch") == std::string::npos) return std::nullopt;
    auto xaddrs = tag(text, "XAddrs");
    if (!xaddrs) return std::nullopt;

    std::optional<std::string_view> address;
    for (auto piece : split_white(*xaddrs)) {
        if (piece.starts_with("http://")) {
            address = piece;
            break;
        }
    }
    if (!address) return std::nullopt;
    // Only the host and port are used: the path and query after the
    // authority, whatever they hold, are not read.
    std::string_view rest = address->substr(std::string_view("http://").size());
    // With none of these characters present the whole rest is taken. "camera:8080/onvif" leaves
    // "camera:8080" to parse.
    auto authority = boost::urls::parse_authority(rest.substr(0, rest.find_first_of("/?#")));
    if (!authority) return std::nullopt;
    Port port = port_of(*authority);
    if (!port.valid) return std::nullopt;

    // Missing scopes do not reject the reply: the empty text makes vendor fall back to "ONVIF" and
    // leaves model empty.
    std::string scopes(tag(text, "Scopes").value_or(std::string_view()));
    Found found;
    found.vendor = scope(scopes, "name");
    if (found.vendor.empty()) found.vendor = "ONVIF";
    // A device that does not know its own address yet reports 0.0.0.0.
    std::string_view host = authority->encoded_host();
    found.ip = host.empty() || host == "0.0.0.0" ? std::string(source) : std::string(host);
    found.http_port = port.value;
    found.model = scope(scopes, "hardware");
    found.source = "ONVIF";
    return found;
}

}  // namespace discovery
