#pragma once
// The directories that other parts of the console take from the
// configuration. Neither reader fails: an unreadable file, or one without the
// key, gives the installation's default directories.
#include <filesystem>

#include "common/host/host_paths.hpp"

namespace quorel {

// The value of the first line, in any section, that begins with "data_dir"
// and parses (the key is not compared whole; an empty value is answered as
// it is); HostPaths::default_data_dir otherwise.
std::filesystem::path data_dir_from_config(const HostPaths& paths);

struct RulesDirs {
  std::filesystem::path sigma;
  std::filesystem::path yara;
};

// The values of the last lines, in any section, that begin with
// "sigma_rules_path" and "yara_rules_path"; the default directories otherwise.
RulesDirs rules_dirs_from_config(const HostPaths& paths);

}  // namespace quorel
