/*
 * Makes random hex ids and turns ids into file names. The two are independent: id_file_name
 * accepts any bytes, not just what new_id produces.
 */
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
        // High half first, so the byte 0xa7 becomes "a7".
        id += kHex[b >> 4];
        id += kHex[b & 0x0f];
    }
    return id;
}

std::optional<std::string> id_file_name(std::string_view id, std::string_view suffix) {
    if (id.empty()) return std::nullopt;
    auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    };
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        // "%" is not in the plain set and becomes "%25", so an id holding a literal "%2F" cannot
        // collide with one holding "/".
        if (plain(c) && !(i == 0 && c == '.')) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 0x0f];
        }
        // Stop early: an id can be far longer than any name.
        if (name.size() + suffix.size() > kMaxFileName) return std::nullopt;
    }
    // The loop has already counted the suffix in its length check, so the joined name fits
    // kMaxFileName.
    name += suffix;
    return name;
}

}  // namespace store
