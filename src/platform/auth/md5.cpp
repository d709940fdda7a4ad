#include "platform/auth/md5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tarvo::auth {

std::string md5_hex(std::string_view data) {
    // A stream dropped at quit still signs its TEARDOWN on the network
    // runtime while the process exits: OpenSSL must keep its state until
    // the end instead of freeing it from an exit handler.
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    (void)initialised;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace tarvo::auth
