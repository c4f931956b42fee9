#include "common/config/config_file.hpp"

#include "common/host/read_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// Far above any real configuration (a few kilobytes), low enough that a file
// that keeps growing cannot fill the memory of the window.
constexpr size_t kMaxConfigBytes = size_t{64} << 20;

}  // namespace

Result<std::string> read_config_text(const HostPaths& paths) {
  auto bytes = read_regular_file(paths.config_file, kMaxConfigBytes);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

std::string read_config_text_or_empty(const HostPaths& paths) {
  auto text = read_config_text(paths);
  return text ? std::move(*text) : std::string();
}

}  // namespace quorel
