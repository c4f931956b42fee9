#pragma once
// The bodies of the commands that read the configuration for the
// configuration screen. The password guard of get_config and
// get_config_fields runs before them, in the command table.
#include <string>
#include <string_view>

#include "common/config/config_fields.hpp"
#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// The whole file, unchanged; "config.toml introuvable: {}" when unreadable.
Result<std::string> get_config(const HostPaths& paths);

// The form's members from the file; an unreadable file gives the defaults.
ConfigFieldsInput get_config_fields(const HostPaths& paths);

// Whether the password is the administrator's; never fails.
bool check_config_password(const HostPaths& paths, std::string_view password);

}  // namespace quorel
