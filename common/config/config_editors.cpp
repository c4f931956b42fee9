/*
 * Joins the configuration reader, the form rewriter and the privileged writer; the ConfigWriter
 * value passed on selects the temporary file's prefix and failure text.
 */
#include "common/config/config_editors.hpp"

#include "common/config/config_file.hpp"
#include "common/config/config_install.hpp"

namespace quorel {

Result<void> save_config(const HostPaths& paths, std::string_view content) {
  return write_config_privileged(paths, content, ConfigWriter::save_config);
}

Result<void> save_config_fields(const HostPaths& paths, const ConfigFieldsInput& fields) {
  if (auto ok = check_writable_fields(fields); !ok) return ok;
  // The reader that reports failure is needed here: an unreadable file taken as empty text would
  // be rewritten and installed over the real configuration.
  auto text = read_config_text(paths);
  if (!text) return fail("Cannot read config: " + text.error());
  auto rewritten = rewrite_config_fields(*text, fields);
  if (!rewritten) return std::move(rewritten).take_error();
  return write_config_privileged(paths, *rewritten, ConfigWriter::save_config_fields);
}

ActiveResponseSettings get_active_response(const HostPaths& paths) {
  return active_response_from_text(read_config_text_or_empty(paths));
}

}  // namespace quorel
