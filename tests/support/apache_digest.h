// Apache httpd with mod_auth_digest as a real Digest server for tests: one
// user, a folder of static files under Digest authentication (qop="auth",
// no opaque), on 127.0.0.1 and a free port, run in the foreground with a
// configuration of its own in a temporary folder.
//
//   auto apache = ApacheDigest::start("admin", "s3cret", {{"cgi-bin/configManager.cgi", "text"}});
//   GET http://127.0.0.1:(*apache)->port()/cgi-bin/configManager.cgi?anything
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/result.h"
#include "support/peer_process.h"

namespace tarvo::testing {

class ApacheDigest {
public:
    // Files are relative paths under the served folder and their content.
    static Result<std::unique_ptr<ApacheDigest>> start(const std::string& user, const std::string& password,
                                                       const std::map<std::string, std::string>& files);
    ~ApacheDigest();

    uint16_t port() const { return port_; }

private:
    ApacheDigest() = default;
    Result<void> launch();

    std::filesystem::path dir_;
    uint16_t port_ = 0;
    std::unique_ptr<PeerProcess> process_;
};

}  // namespace tarvo::testing
