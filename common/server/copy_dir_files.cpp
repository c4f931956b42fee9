/*
 * Copies the regular files directly inside one directory into another, overwriting files of the
 * same name; subdirectories are skipped, and the first failed copy ends the run with false.
 */
#include "common/server/copy_dir_files.hpp"

namespace quorel {

bool copy_dir_files(const std::filesystem::path& source, const std::filesystem::path& destination) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(destination, ec);
  fs::directory_iterator it(source, ec);
  // A missing source counts as nothing to copy.
  if (ec) return true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (!fs::is_regular_file(it->path(), entry_ec)) continue;
    if (!fs::copy_file(it->path(), destination / it->path().filename(), fs::copy_options::overwrite_existing,
                       entry_ec)) {
      return false;
    }
  }
  return true;
}

}  // namespace quorel
