/*
 * Walks the configuration's lines for directory keys, whatever their section, and falls back on
 * the defaults in HostPaths.
 */
#include "common/config/config_readers.hpp"

#include "common/config/config_file.hpp"
#include "common/config/config_line.hpp"

namespace quorel {

std::filesystem::path data_dir_from_config(const HostPaths& paths) {
  // Kept in a local because the lines are views into it.
  const std::string text = read_config_text_or_empty(paths);
  for (const auto& line : config_lines(text)) {
    if (!line.trimmed.starts_with("data_dir")) continue;
    // A matching line without "=" does not parse, so the search goes on to later lines.
    if (auto entry = parse_config_line(line.trimmed)) return entry->value;
  }
  return paths.default_data_dir;
}

RulesDirs rules_dirs_from_config(const HostPaths& paths) {
  RulesDirs dirs{paths.default_sigma_dir, paths.default_yara_dir};
  const std::string text = read_config_text_or_empty(paths);
  for (const auto& line : config_lines(text)) {
    const bool sigma = line.trimmed.starts_with("sigma_rules_path");
    if (!sigma && !line.trimmed.starts_with("yara_rules_path")) continue;
    // No early return here: a later match overwrites an earlier one.
    if (auto entry = parse_config_line(line.trimmed)) (sigma ? dirs.sigma : dirs.yara) = entry->value;
  }
  return dirs;
}

}  // namespace quorel
