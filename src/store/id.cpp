#include "store/id.h"

#include "platform/random.h"

namespace store {

std::string new_id() {
    unsigned char bytes[6];
    tarvo::random_bytes(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0f];
    }
    return id;
}

bool id_fits_file_name(std::string_view id) {
    return id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
           id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

}  // namespace store
