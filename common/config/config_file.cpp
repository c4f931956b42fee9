#include "common/config/config_file.hpp"

#include "common/host/read_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {

Result<std::string> read_config_text(const HostPaths& paths) {
  auto bytes = read_whole_file(paths.config_file);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

std::string read_config_text_or_empty(const HostPaths& paths) {
  auto text = read_config_text(paths);
  return text ? std::move(*text) : std::string();
}

}  // namespace quorel
