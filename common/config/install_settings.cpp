/*
 * Reads the two installation values with the same line functions as the configuration, whatever
 * section they stand in, a later line replacing an earlier one.
 */
#include "common/config/install_settings.hpp"

#include "common/config/config_line.hpp"
#include "common/host/read_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {

InstallSettings read_install_settings(const HostPaths& paths) {
  InstallSettings settings;
  auto bytes = read_whole_file(paths.install_settings);
  // Trimming needs valid UTF-8, so other bytes give empty settings before config_lines runs.
  if (!bytes || !is_valid_utf8(*bytes)) return settings;
  for (const auto& line : config_lines(*bytes)) {
    auto entry = parse_config_line(line.trimmed);
    if (!entry) continue;
    if (entry->key == "default_server_url") {
      settings.default_server_url = std::move(entry->value);
    } else if (entry->key == "default_admin_password_hash") {
      settings.default_admin_password_hash = std::move(entry->value);
    }
  }
  return settings;
}

}  // namespace quorel
