/*
 * Reads WWW-Authenticate values into a Challenge and computes the Authorization values that answer
 * it. parse_challenge splits off the scheme and lets auth_params cut the rest into name/value
 * pairs; pick_challenge does this for a list of headers and keeps one result. An Authenticator
 * then holds that challenge, the credentials and one cnonce for its lifetime. Its Digest answers
 * advance a counter, so the order of calls matters and concurrent calls on one object need outside
 * locking.
 */
#include "platform/auth/auth.h"

#include <cstdio>
#include <random>

#include "platform/auth/base64.h"
#include "platform/auth/md5.h"
#include "platform/text.h"

namespace tarvo::auth {

namespace {

// Parses `name=value` and `name="quoted"` pairs separated by commas.
std::vector<std::pair<std::string, std::string>> auth_params(std::string_view s) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    // Stops after 64 pairs, which bounds the work on a long header; later parameters are dropped.
    while (i < s.size() && out.size() < 64) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != '=' && s[i] != ',') ++i;
        std::string name = lower(trim(s.substr(start, i - start)));
        std::string value;
        if (i < s.size() && s[i] == '=') {
            ++i;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            if (i < s.size() && s[i] == '"') {
                ++i;
                while (i < s.size() && s[i] != '"') {
                    // A backslash makes the next character literal, so \" does not end the value;
                    // a lone backslash at the end of the input is kept.
                    if (s[i] == '\\' && i + 1 < s.size()) ++i;
                    value += s[i++];
                }
                if (i < s.size()) ++i;
            } else {
                size_t vs = i;
                while (i < s.size() && s[i] != ',') ++i;
                value = std::string(trim(s.substr(vs, i - vs)));
            }
        }
        // A name without '=' is kept with an empty value, while a value without a name is dropped.
        if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

std::string random_cnonce() {
    std::random_device rd;
    char buf[17];
    // Two 32-bit draws of eight hex digits each, plus the terminating NUL, fill the 17 bytes
    // exactly.
    std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
    return buf;
}

}  // namespace

std::optional<Challenge> parse_challenge(std::string_view header) {
    header = trim(header);
    // Without a blank, sp is npos and the whole header is the scheme, so a bare "Basic" parses
    // with no parameters.
    auto sp = header.find_first_of(" \t");
    std::string_view scheme = header.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : header.substr(sp + 1);
    Challenge c;
    if (iequals(scheme, "basic")) {
        c.scheme = Challenge::Scheme::Basic;
    } else if (iequals(scheme, "digest")) {
        c.scheme = Challenge::Scheme::Digest;
    } else {
        return std::nullopt;
    }
    for (auto& [name, value] : auth_params(rest)) {
        if (name == "realm") c.realm = value;
        else if (name == "nonce") c.nonce = value;
        else if (name == "opaque") c.opaque = value;
        else if (name == "algorithm") c.algorithm = value;
        else if (name == "qop") {
            // The value is a list: "auth-int, auth" sets the flag through its second entry.
            for (auto q : split(value, ','))
                if (iequals(trim(q), "auth")) c.qop_auth = true;
        }
    }
    if (c.scheme == Challenge::Scheme::Digest) {
        // A missing algorithm passes and is hashed as plain MD5; another one, such as SHA-256,
        // rejects the challenge so that pick_challenge tries the next header.
        if (!c.algorithm.empty() && !iequals(c.algorithm, "md5") && !iequals(c.algorithm, "md5-sess"))
            return std::nullopt;
    }
    return c;
}

std::optional<Challenge> pick_challenge(const std::vector<std::string>& headers) {
    std::optional<Challenge> basic;
    for (const auto& h : headers) {
        auto c = parse_challenge(h);
        if (!c) continue;
        // The first Digest ends the search, even after a Basic; otherwise the first Basic is
        // returned.
        if (c->scheme == Challenge::Scheme::Digest) return c;
        if (!basic) basic = c;
    }
    return basic;
}

Authenticator::Authenticator(Challenge challenge, Credentials creds)
    : ch_(std::move(challenge)), creds_(std::move(creds)), cnonce_(random_cnonce()) {}

std::string Authenticator::authorization(std::string_view method, std::string_view uri) {
    if (ch_.scheme == Challenge::Scheme::Basic)
        return "Basic " + base64_encode(creds_.user + ":" + creds_.password);
    // Raised before use, so the first Digest request carries nc=00000001.
    ++nc_;
    char nc[9];
    std::snprintf(nc, sizeof nc, "%08x", nc_);
    std::string ha1 = md5_hex(creds_.user + ":" + ch_.realm + ":" + creds_.password);
    if (iequals(ch_.algorithm, "md5-sess")) ha1 = md5_hex(ha1 + ":" + ch_.nonce + ":" + cnonce_);
    std::string ha2 = md5_hex(std::string(method) + ":" + std::string(uri));
    // nc and cnonce_ are hashed exactly as they are sent below, because the server recomputes the
    // response from the sent fields.
    std::string response = ch_.qop_auth
                               ? md5_hex(ha1 + ":" + ch_.nonce + ":" + nc + ":" + cnonce_ + ":auth:" + ha2)
                               : md5_hex(ha1 + ":" + ch_.nonce + ":" + ha2);
    auto quote = [](std::string_view v) {
        std::string q = "\"";
        for (char c : v) {
            // Restores the escaping that auth_params removed: a realm a"b goes out as a\"b, while
            // the hashes above use the unescaped text.
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    std::string out = "Digest username=" + quote(creds_.user) + ", realm=" + quote(ch_.realm) +
                      ", nonce=" + quote(ch_.nonce) + ", uri=" + quote(uri) + ", response=" + quote(response);
    if (!ch_.algorithm.empty()) out += ", algorithm=" + ch_.algorithm;
    if (!ch_.opaque.empty()) out += ", opaque=" + quote(ch_.opaque);
    if (ch_.qop_auth) out += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + quote(cnonce_);
    return out;
}

bool credentials_safe(std::string_view user, std::string_view password) {
    // The explicit length keeps the NUL in the set; built from the literal alone, the view would
    // end before it.
    constexpr std::string_view kBreaking("\r\n\0", 3);
    return user.find_first_of(kBreaking) == std::string_view::npos &&
           password.find_first_of(kBreaking) == std::string_view::npos;
}

}  // namespace tarvo::auth
