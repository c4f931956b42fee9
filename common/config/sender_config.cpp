/*
 * Collects the server settings in one walk over the lines; read_sender_config adds only the file
 * read and its error text.
 */
#include "common/config/sender_config.hpp"

#include "common/config/config_file.hpp"
#include "common/config/config_line.hpp"

namespace quorel {

SenderConfig sender_config_from_text(std::string_view text) {
  SenderConfig config;
  for (const auto& line : config_lines(text)) {
    // Header lines carry their own section name, so they are skipped explicitly.
    if (line.header || line.section != "[sender]") continue;
    auto entry = parse_config_line(line.trimmed);
    if (!entry) continue;
    if (entry->key == "server_url") {
      config.server_url = std::move(entry->value);
    } else if (entry->key == "api_key") {
      config.api_key = std::move(entry->value);
    } else if (entry->key == "verify_tls") {
      // The default true lasts only while no such line is found: "True" or an empty value turns
      // verification off.
      config.verify_tls = entry->value == "true";
    }
  }
  return config;
}

Result<SenderConfig> read_sender_config(const HostPaths& paths) {
  auto text = read_config_text(paths);
  if (!text) return fail("Cannot read config: " + text.error());
  return sender_config_from_text(*text);
}

}  // namespace quorel
