// A benchmark's own home folder: the program's data and cache folders go
// inside it, whatever the user's base-directory variables say.
#pragma once

#include <cstdlib>
#include <string>

namespace bench {

inline void use_home(const std::string& folder) {
    ::setenv("HOME", folder.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace bench
