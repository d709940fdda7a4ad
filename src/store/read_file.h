// Reading one whole file of the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace store {

// The whole file, or none when it cannot be read or is not a regular file.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace store
