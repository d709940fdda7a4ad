/*
 * Turns the bytes at the front of a receive buffer into one RTSP message or one $-framed packet,
 * and builds the text of requests. parse_unit keeps no state between calls: while a unit is
 * incomplete it returns an empty optional, and the caller comes back with the same bytes and more
 * behind them. Within a message it takes the start line first, then the headers up to a blank
 * line, then looks up Content-Length among the headers just stored to learn where the body ends.
 * The caller must drop the consumed bytes before asking for the next unit.
 */
#include "platform/rtsp/message.h"

#include <charconv>

#include "platform/text.h"

namespace tarvo::rtsp {

std::optional<std::string_view> Message::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return std::string_view(v);
    return std::nullopt;
}

std::vector<std::string> Message::all(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) out.push_back(v);
    return out;
}

// Text behind the digits is ignored, so "7 x" gives 7; a missing, non-numeric or overflowing value
// gives nullopt.
std::optional<int> Message::cseq() const {
    auto v = header("CSeq");
    if (!v) return std::nullopt;
    auto s = trim(*v);
    int n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc()) return std::nullopt;
    return n;
}

namespace {

// The whole trimmed value must be digits: " 12 " gives 12, while "12x", "-1" and a number too
// large for size_t fail.
bool parse_size(std::string_view s, size_t& out) {
    s = trim(s);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// A line starting with "RTSP/" is read as a status line; otherwise it must have exactly three
// fields, the last one starting with "RTSP/".
Result<void> parse_start_line(std::string_view line, Message& m) {
    if (line.starts_with("RTSP/")) {
        m.response = true;
        auto sp = line.find(' ');
        if (sp == std::string_view::npos) return Error("linha de status RTSP inválida");
        std::string_view rest = line.substr(sp + 1);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        auto sp2 = rest.find(' ');
        std::string_view code = rest.substr(0, sp2);
        // "RTSP/1.0 200 OK" leaves "200" here, and so does a line without a reason. Three
        // characters can still spell "099" or "-12", which the lower bound of 100 rejects.
        if (code.size() != 3) return Error("linha de status RTSP inválida");
        auto [p, ec] = std::from_chars(code.data(), code.data() + 3, m.status);
        if (ec != std::errc() || p != code.data() + 3 || m.status < 100) return Error("linha de status RTSP inválida");
        m.reason = sp2 == std::string_view::npos ? std::string() : std::string(trim(rest.substr(sp2 + 1)));
        return {};
    }
    auto parts = split_blank(line);
    if (parts.size() != 3 || !parts[2].starts_with("RTSP/")) return Error("resposta RTSP inválida");
    // Limiting the method to capitals, '_' and '-' turns stray bytes into an error rather than a
    // request with an odd name.
    for (char c : parts[0])
        if (!(c >= 'A' && c <= 'Z') && c != '_' && c != '-') return Error("resposta RTSP inválida");
    m.response = false;
    m.method = std::string(parts[0]);
    m.uri = std::string(parts[1]);
    return {};
}

}  // namespace

Result<std::optional<Parsed>> parse_unit(std::span<const uint8_t> buf, const Limits& limits) {
    if (buf.empty()) return std::optional<Parsed>();
    if (buf[0] == '$') {
        if (buf.size() < 4) return std::optional<Parsed>();
        // The length is big-endian and leaves out the 4-byte prefix: bytes 01 02 mean 258 bytes of
        // payload and 262 consumed.
        size_t len = (size_t{buf[2]} << 8) | buf[3];
        if (buf.size() < 4 + len) return std::optional<Parsed>();
        return std::optional<Parsed>(Parsed{Interleaved{buf[1], buf.subspan(4, len)}, 4 + len});
    }
    std::string_view text(reinterpret_cast<const char*>(buf.data()), buf.size());
    Message m;
    size_t pos = 0;
    bool first = true;
    while (true) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            // The limits also hold for a line that has not ended yet, otherwise a peer that never
            // sends a line feed would be asked for more bytes for ever.
            if (text.size() - pos > limits.line) return Error("linha RTSP longa demais");
            if (text.size() > limits.header_section) return Error("cabeçalho RTSP longo demais");
            return std::optional<Parsed>();
        }
        if (nl - pos > limits.line) return Error("linha RTSP longa demais");
        if (nl + 1 > limits.header_section) return Error("cabeçalho RTSP longo demais");
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl + 1;
        if (first) {
            if (line.empty()) continue;  // tolerate blank lines before a message
            if (auto r = parse_start_line(line, m); !r) return r.error();
            first = false;
            continue;
        }
        if (line.empty()) break;
        // A line that starts with a blank continues the previous header's value, joined by one
        // space. The joined value is measured again because many short continuations could outgrow
        // the line limit together.
        if ((line.front() == ' ' || line.front() == '\t') && !m.headers.empty()) {
            m.headers.back().second += ' ';
            m.headers.back().second += trim(line);
            if (m.headers.back().second.size() > limits.line) return Error("linha RTSP longa demais");
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return Error("cabeçalho RTSP inválido");
        if (m.headers.size() >= limits.headers) return Error("cabeçalhos RTSP demais");
        m.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    // Without Content-Length the message ends at the blank line.
    size_t body = 0;
    if (auto cl = m.header("Content-Length")) {
        if (!parse_size(*cl, body)) return Error("Content-Length inválido");
        if (body > limits.body) return Error("corpo RTSP longo demais");
    }
    // The headers read so far are thrown away here and parsed again once more bytes have come.
    if (text.size() - pos < body) return std::optional<Parsed>();
    m.body = std::string(text.substr(pos, body));
    return std::optional<Parsed>(Parsed{std::move(m), pos + body});
}

std::string format_request(std::string_view method, std::string_view uri,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out;
    out += method;
    out += ' ';
    out += uri;
    out += " RTSP/1.0\r\n";
    for (const auto& [n, v] : headers) {
        out += n;
        out += ": ";
        // Header values never carry line breaks onto the wire.
        for (char c : v)
            if (c != '\r' && c != '\n') out += c;
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

// A timeout that is zero, negative or not a number leaves the field unset, so the caller picks its
// own default; of several valid ones the last wins.
SessionHeader parse_session_header(std::string_view value) {
    SessionHeader h;
    auto parts = split(value, ';');
    h.id = std::string(trim(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i) {
        auto p = trim(parts[i]);
        auto eq = p.find('=');
        if (eq == std::string_view::npos || !iequals(trim(p.substr(0, eq)), "timeout")) continue;
        auto v = trim(p.substr(eq + 1));
        int t = 0;
        auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), t);
        if (ec == std::errc() && t > 0) h.timeout = t;
    }
    return h;
}

}  // namespace tarvo::rtsp
