#pragma once
// Copying the files of one directory into another, as the rules
// synchronisation installs its staged rules.
#include <filesystem>

namespace quorel {

// Creates `destination` (and its parents; a failure is ignored), then copies
// each regular file of `source` (a symbolic link followed) to its name in
// `destination`, replacing it. True when every file was copied or `source`
// cannot be listed; false at the first copy that fails, leaving the rest.
bool copy_dir_files(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace quorel
