/*
 * Builds the Authorization value that answers a Digest challenge. param picks the fields out of
 * the challenge text, and digest_header hashes them with the credentials and the request target,
 * then writes them back in the answer. Nothing is kept between calls, so the cnonce has to come
 * from the caller.
 */
#include "dahua/digest.h"

#include <utility>

#include "dahua/text.h"
#include "platform/auth/md5.h"

namespace dahua {

using tarvo::auth::md5_hex;

std::optional<std::string> param(std::string_view header, std::string_view name) {
    std::string key(name);
    key += '=';
    auto at = header.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = header.substr(at + key.size());
    // In `realm="a, b"` the quoted branch keeps the comma and yields `a, b`; in `qop=auth,
    // nonce=...` the value stops at the comma and is `auth`.
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        auto end = rest.find('"');
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(0, end));
    }
    return std::string(trim_space(rest.substr(0, rest.find(','))));
}

std::optional<std::string> digest_header(std::string_view challenge, std::string_view user,
                                         std::string_view password, std::string_view uri,
                                         std::string_view cnonce) {
    auto realm = param(challenge, "realm");
    auto nonce = param(challenge, "nonce");
    if (!realm || !nonce) return std::nullopt;
    auto opaque = param(challenge, "opaque");
    // Whatever list of protections the device offers, the answer uses "auth".
    bool qop = param(challenge, "qop").has_value();

    auto join = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        bool first = true;
        for (auto p : parts) {
            // The exchange yields true for the first part alone, so empty parts keep their colon:
            // an empty user with realm r and password p gives ":r:p".
            if (!std::exchange(first, false)) out += ':';
            out += p;
        }
        return out;
    };
    std::string ha1 = md5_hex(join({user, *realm, password}));
    std::string ha2 = md5_hex("GET:" + std::string(uri));
    // The count and cnonce hashed here must equal those written into the header below, because the
    // device recomputes the hash from them.
    std::string response = qop ? md5_hex(join({ha1, *nonce, "00000001", cnonce, "auth", ha2}))
                               : md5_hex(join({ha1, *nonce, ha2}));

    auto quoted = [](std::string_view v) { return "\"" + std::string(v) + "\""; };
    std::string out = "Digest username=" + quoted(user) + ", realm=" + quoted(*realm) +
                      ", nonce=" + quoted(*nonce) + ", uri=" + quoted(uri);
    if (qop) out += ", qop=auth, nc=00000001, cnonce=" + quoted(cnonce);
    out += ", response=" + quoted(response);
    if (opaque) out += ", opaque=" + quoted(*opaque);
    out += ", algorithm=MD5";
    return out;
}

}  // namespace dahua
