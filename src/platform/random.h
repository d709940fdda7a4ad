// Random bytes from the system's source, and random version-4 UUIDs.
//
//   unsigned char key[16]; tarvo::random_bytes(key);
//   std::string id = tarvo::uuid_v4();   // "1b4e28ba-2fa1-4d2e-883f-0016d3cca427"
//
// Both end the program when the system's random source fails: nothing
// sensible can go on without it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tarvo {

void random_bytes(std::span<unsigned char> out);

// A fresh random version-4 UUID in its hyphenated lower-case form
// (36 characters).
std::string uuid_v4();

}  // namespace tarvo
