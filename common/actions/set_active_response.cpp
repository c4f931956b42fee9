/*
 * Changes the active-response settings in three ordered steps: check the severity, install the
 * rewritten configuration, restart the collector. A failure returns at once, so the collector is
 * restarted only after the new text was installed.
 */
#include "common/actions/set_active_response.hpp"

#include "common/agent/services.hpp"
#include "common/config/config_file.hpp"
#include "common/config/config_install.hpp"
#include "common/config/config_rewrite.hpp"

namespace quorel {

Result<std::string> set_active_response(const HostPaths& paths, bool enabled, bool prevention,
                                        std::string_view min_severity) {
  // Checked before the file is read, so a refused severity never reaches the rewritten text.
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

}  // namespace quorel
