#include "platform/rtsp/url.h"

#include <boost/url/parse.hpp>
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

std::string redact_url(std::string_view url) {
    // Everything up to the last "@" after the scheme goes: user-info always
    // ends there, even when its password holds an unescaped "/" or "?", and
    // a path holding "@" is rare enough to be shortened in a log line.
    std::string out(url);
    if (auto scheme = out.find("://"); scheme != std::string::npos) {
        if (auto at = out.rfind('@'); at != std::string::npos && at > scheme) out.erase(scheme + 3, at - scheme - 2);
    } else if (auto at = out.rfind('@'); at != std::string::npos) {
        out.erase(0, at + 1);
    }
    return out.substr(0, out.find('?'));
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
