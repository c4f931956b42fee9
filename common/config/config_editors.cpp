#include "common/config/config_editors.hpp"

#include "common/agent/services.hpp"
#include "common/config/config_file.hpp"
#include "common/config/config_install.hpp"

namespace quorel {

Result<void> save_config(const HostPaths& paths, std::string_view content) {
  return write_config_privileged(paths, content, ConfigWriter::save_config);
}

Result<void> save_config_fields(const HostPaths& paths, const ConfigFieldsInput& fields) {
  if (auto ok = check_writable_fields(fields); !ok) return ok;
  auto text = read_config_text(paths);
  if (!text) return fail("Cannot read config: " + text.error());
  auto rewritten = rewrite_config_fields(*text, fields);
  if (!rewritten) return std::move(rewritten).take_error();
  return write_config_privileged(paths, *rewritten, ConfigWriter::save_config_fields);
}

Result<std::string> set_active_response(const HostPaths& paths, bool enabled, bool prevention,
                                        std::string_view min_severity) {
  if (auto ok = check_writable_value("minSeverity", min_severity); !ok) return std::move(ok).take_error();
  auto text = read_config_text(paths);
  if (!text) return fail("Cannot read config: " + text.error());
  auto installed =
      write_config_privileged(paths, rewrite_active_response(*text, enabled, prevention, min_severity),
                              ConfigWriter::set_active_response);
  if (!installed) return std::move(installed).take_error();
  restart_threats_collector();
  return std::string("Active Response mis a jour et service redemarre.");
}

ActiveResponseSettings get_active_response(const HostPaths& paths) {
  return active_response_from_text(read_config_text_or_empty(paths));
}

}  // namespace quorel
