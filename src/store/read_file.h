// Reading one whole file of the data folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace store {

// The whole file, or none when it cannot be read or is not a regular file.
// A file of more than `max` bytes is not read: none, with `too_large` set.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max, bool& too_large);

}  // namespace store
