// HTTP-style authentication shared by the RTSP client and the device HTTP
// client: Basic and Digest (RFC 2617/7616, MD5 and MD5-sess, with or without
// qop="auth"). parse_challenge/pick_challenge read WWW-Authenticate values;
// an Authenticator answers the chosen challenge, request after request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::auth {

struct Credentials {
    std::string user;
    std::string password;
    bool operator==(const Credentials&) const = default;
};

// What refusing credentials that fail credentials_safe says.
inline constexpr const char* kUnsafeCredentials = "usuário ou senha com caracteres não permitidos";

// Whether user and password can go into a request: neither holds a CR, LF
// or NUL, which would end or split a header line. Callers refuse others
// before sending anything.
bool credentials_safe(std::string_view user, std::string_view password);

struct Challenge {
    enum class Scheme { Basic, Digest } scheme = Scheme::Basic;
    std::string realm, nonce, opaque, algorithm;
    bool qop_auth = false;  // the server offers qop "auth"
};

// One WWW-Authenticate value; nullopt for schemes we do not speak.
std::optional<Challenge> parse_challenge(std::string_view header);

// The challenge to answer among all WWW-Authenticate values: Digest (MD5)
// preferred over Basic.
std::optional<Challenge> pick_challenge(const std::vector<std::string>& headers);

// Computes Authorization header values. Keeps the nonce count across requests.
class Authenticator {
public:
    Authenticator(Challenge challenge, Credentials creds);
    std::string authorization(std::string_view method, std::string_view uri);

    // Fixed client nonce, for reproducible tests.
    void set_cnonce(std::string cnonce) { cnonce_ = std::move(cnonce); }

private:
    Challenge ch_;
    Credentials creds_;
    std::string cnonce_;
    unsigned nc_ = 0;
};

}  // namespace tarvo::auth
