#include "platform/rtsp/url.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/url.hpp>

#include "platform/text.h"

namespace tarvo::rtsp {

Result<Target> parse_target(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return Error(parsed.error().message());
    boost::urls::url u = *parsed;
    if (!iequals(u.scheme(), "rtsp")) return Error("esquema não suportado (só rtsp://)");
    if (!u.has_authority() || u.encoded_host().empty()) return Error("URL sem host");
    Target t;
    t.host = std::string(u.host_address());
    if (u.host_type() == boost::urls::host_type::ipv6) {
        std::string h(u.encoded_host());
        if (h.size() > 2 && h.front() == '[') h = h.substr(1, h.size() - 2);
        t.host = h;
    }
    t.port = u.has_port() && !u.port().empty() ? std::string(u.port()) : "554";
    if (u.has_userinfo()) {
        Credentials c;
        c.user = u.user();
        c.password = u.password();
        if (!c.user.empty()) t.userinfo = std::move(c);
        u.remove_userinfo();
    }
    t.url = std::string(u.buffer());
    return t;
}

namespace {

std::string pct_decoded(std::string_view s) {
    auto p = boost::urls::make_pct_string_view(s);
    if (!p) return std::string(s);
    auto d = p->decode();
    return std::string(d.begin(), d.end());
}

}  // namespace

std::optional<Authority> authority_of(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::size_t begin = scheme + 3;
    return Authority{begin, std::min(url.find_first_of("/?#", begin), url.size())};
}

SplitUrl split_userinfo(std::string_view url) {
    const auto authority = authority_of(url);
    if (!authority) return {std::string(url), std::nullopt};
    const std::string_view text = url.substr(authority->begin, authority->end - authority->begin);
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) return {std::string(url), std::nullopt};
    const std::string_view info = text.substr(0, at);
    const std::size_t colon = info.find(':');
    Credentials c;
    c.user = pct_decoded(info.substr(0, colon));
    if (colon != std::string_view::npos) c.password = pct_decoded(info.substr(colon + 1));
    std::string rest(url.substr(0, authority->begin));
    rest += url.substr(authority->begin + at + 1);
    return {std::move(rest), std::move(c)};
}

std::string redact_url(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return kUnreadableUrl;
    // Without an authority nothing tells user-info from path
    // ("admin:secret@host/live" parses as scheme and path).
    if (!parsed->has_authority()) return kUnreadableUrl;
    // Boost.URL takes "admin:se" for host and port and drops the letters of
    // the port: the start of a password holding "?" or "/"
    // ("rtsp://admin:se?cret@host/live"). The authority must be the text as
    // written.
    const auto authority = authority_of(url);
    if (!authority || url.substr(authority->begin, authority->end - authority->begin) != parsed->encoded_authority())
        return kUnreadableUrl;
    // An "@" after the authority is path, query or fragment, but it is also
    // what a password typed with an unescaped "/", "?" or "#" leaves behind
    // ("rtsp://admin:12/34@host/live"): what parsed as host and port is then
    // the user and the start of the password.
    if (url.find('@', authority->end) != std::string_view::npos) return kUnreadableUrl;
    boost::urls::url u = *parsed;
    u.remove_userinfo();
    std::string out(u.buffer());
    out.resize(std::min(out.size(), out.find('?')));
    return out;
}

namespace {

bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '%';
}

// Whether the text after an "@", up to `end` (the first "/", "?" or "#", or
// the end of the URL), reads as the host[:port] of a URL: an IPv6 address
// in brackets, a name or IPv4 address with a port or a dot, or a bare name
// when a path follows.
bool reads_as_host(std::string_view text, bool path_follows) {
    std::string_view host = text;
    bool port = false;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = text.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && all_digits(rest.substr(1)));
    }
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        if (!all_digits(text.substr(colon + 1))) return false;
        host = text.substr(0, colon);
        port = true;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), name_char)) return false;
    return port || host.find('.') != std::string_view::npos || path_follows;
}

// Whether an authority could be a user and the start of a password rather
// than a host: a name without a dot (so no IPv4 address or domain name, and
// no IPv6 address in brackets), a ":" and then no "@" (which would make the
// authority user-info and host). What follows the ":" may be digits that
// read as a port ("admin:12"), nothing ("admin:") or letters no port has.
bool could_be_user_and_password(std::string_view authority) {
    const std::size_t colon = authority.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    const std::string_view name = authority.substr(0, colon);
    return name.find_first_of(".[]") == std::string_view::npos &&
           authority.find('@') == std::string_view::npos;
}

}  // namespace

std::optional<PasswordCut> password_cut_by(std::string_view url) {
    const auto authority = authority_of(url);
    if (!authority || authority->end == url.size()) return std::nullopt;
    const std::string_view text = url.substr(authority->begin, authority->end - authority->begin);
    if (!could_be_user_and_password(text)) return std::nullopt;
    const std::string_view after_colon = text.substr(text.find(':') + 1);
    const PasswordCut cut{url[authority->end], !after_colon.empty() && all_digits(after_colon)};
    for (std::size_t at = url.find('@', authority->end); at != std::string_view::npos; at = url.find('@', at + 1)) {
        const std::size_t end = std::min(url.find_first_of("/?#@", at + 1), url.size());
        if (end < url.size() && url[end] == '@') continue;
        if (reads_as_host(url.substr(at + 1, end - at - 1), end < url.size() && url[end] == '/')) return cut;
    }
    return std::nullopt;
}

std::string resolve_control(std::string_view base, std::string_view control) {
    control = trim(control);
    if (control.empty() || control == "*") return std::string(base);
    if (control.size() > 7 && iequals(control.substr(0, 7), "rtsp://")) {
        auto t = parse_target(control);
        return t ? t->url : std::string(control);
    }
    if (control.front() == '/') {
        // absolute path: keep the base's scheme and authority
        auto scheme = base.find("://");
        size_t path = scheme == std::string_view::npos ? std::string_view::npos : base.find('/', scheme + 3);
        std::string out(base.substr(0, path));
        out += control;
        return out;
    }
    std::string out(base);
    if (!out.empty() && out.back() != '/') out += '/';
    out += control;
    return out;
}

}  // namespace tarvo::rtsp
