#pragma once
// Reading a whole file as bytes, with the system's error text on failure.
#include <filesystem>
#include <string>

#include "common/core/result.hpp"

namespace quorel {

Result<std::string> read_whole_file(const std::filesystem::path& file);

}  // namespace quorel
