#pragma once
// The bodies of the commands that rewrite the configuration, and the reading
// of the active-response settings. The password guard of the writers runs
// before them, in the command table.
#include <string>
#include <string_view>

#include "common/config/config_fields.hpp"
#include "common/config/config_rewrite.hpp"
#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// Installs the text unchanged (an empty text installs an empty file).
Result<void> save_config(const HostPaths& paths, std::string_view content);

// Rewrites the form's keys in the current file and installs the result.
// Fails with "Cannot read config: {}" when the file is unreadable, and refuses
// a member that cannot be written faithfully, or a new password that cannot
// be stored in a file the agent still reads; nothing is written then.
Result<void> save_config_fields(const HostPaths& paths, const ConfigFieldsInput& fields);

// The three active-response keys; an unreadable file gives the defaults.
ActiveResponseSettings get_active_response(const HostPaths& paths);

}  // namespace quorel
