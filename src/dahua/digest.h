// The device's Digest answer: the Authorization value for a GET of `uri`
// under a WWW-Authenticate Digest challenge, always MD5, quality of
// protection "auth" when the challenge has any, nonce count 00000001.
//
//   auto value = dahua::digest_header(challenge, "admin", pass, "/cgi-bin/snapshot.cgi?channel=1", cnonce);
//   // none when the challenge lacks a realm or a nonce
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dahua {

// The value of `name` in a challenge text: the first place where `name`
// is followed by "=" (plain case-sensitive search, so the tail of a longer
// name matches too). A quoted value runs to the next quotation mark (none
// without it); an unquoted one to the next comma, trimmed.
std::optional<std::string> param(std::string_view header, std::string_view name);

// "Digest username=..., realm=..., nonce=..., uri=...[, qop=auth, nc=00000001,
// cnonce=...], response=...[, opaque=...], algorithm=MD5"; values copied as
// given, nothing escaped. None when the challenge has no realm or nonce.
std::optional<std::string> digest_header(std::string_view challenge, std::string_view user,
                                         std::string_view password, std::string_view uri,
                                         std::string_view cnonce);

}  // namespace dahua
