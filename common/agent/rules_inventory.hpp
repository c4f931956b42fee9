#pragma once
// The rule files installed in the Sigma and YARA rule directories.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"

namespace quorel {

// Names of the directory's own entries (of any kind) whose extension, the
// text after the last dot that is not the name's first character, equals
// one of the two byte for byte; sorted by bytes. Empty when the directory
// cannot be listed.
std::vector<std::string> list_files_with_extensions(const std::filesystem::path& directory,
                                                    std::string_view first, std::string_view second);

// {"sigma_count","yara_count","sigma_files","yara_files"}: the .yml and .yaml
// files of the Sigma directory and the .yar and .yara files of the YARA one.
Json rules_info(const std::filesystem::path& sigma_dir, const std::filesystem::path& yara_dir);

}  // namespace quorel
