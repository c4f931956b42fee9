/*
 * Passes the screen's requests to the shared readers: get_config hands a read failure back to its
 * caller, while get_config_fields carries on with the text it gets.
 */
#include "common/config/config_queries.hpp"

#include "common/config/admin_password.hpp"
#include "common/config/config_file.hpp"
#include "common/config/install_settings.hpp"

namespace quorel {

Result<std::string> get_config(const HostPaths& paths) {
  auto text = read_config_text(paths);
  if (!text) return fail("config.toml introuvable: " + text.error());
  return text;
}

ConfigFieldsInput get_config_fields(const HostPaths& paths) {
  // The installation's server URL is read afresh and goes in beside the text.
  return config_fields_from_text(read_config_text_or_empty(paths),
                                 read_install_settings(paths).default_server_url);
}

bool check_config_password(const HostPaths& paths, std::string_view password) {
  return admin_password_matches(paths, password);
}

}  // namespace quorel
