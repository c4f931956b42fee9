#pragma once
// The dashboard figures: host, kernel, uptime, the sizes and line counts of
// the agent's output files, the alert count and the services' states.
#include <string>

#include "common/agent/alert_count_cache.hpp"
#include "common/core/json.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// The node name of the uname system call, invalid UTF-8 replaced.
std::string host_name();

// The trimmed output of "uname -r"; "unknown" when uname cannot be started.
std::string kernel_release();

// The object of eleven members in their fixed order: hostname, kernel,
// uptime, logs_file_size_mb, threats_file_size_mb, logs_count, logs_at_risk,
// threats_count, threats_blocked, blocage_actif, services.
Json dashboard_info(const HostPaths& paths, AlertCountCache& alerts);

}  // namespace quorel
