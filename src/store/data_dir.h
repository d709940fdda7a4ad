// The one folder in which Tarvo keeps its files.
#pragma once

#include <filesystem>

namespace store {

// "<home>/Library/Application Support/Tarvo", or "Tarvo" inside the current
// folder when no home folder is known. Created with its missing parents on
// every call; a failure to create it is ignored.
std::filesystem::path data_dir();

}  // namespace store
