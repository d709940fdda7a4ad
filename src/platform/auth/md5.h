// MD5 (RFC 1321) of a byte string, written as 32 lower-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::auth {

std::string md5_hex(std::string_view data);

}  // namespace tarvo::auth
