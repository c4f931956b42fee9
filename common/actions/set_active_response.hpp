#pragma once
// The active-response settings written into the configuration, then the
// threat collector restarted so that it reads them.
#include <string>
#include <string_view>

#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// Rewrites the three active-response keys, installs the result, then restarts
// the threat collector (its outcome ignored) and answers
// "Active Response mis a jour et service redemarre.".
Result<std::string> set_active_response(const HostPaths& paths, bool enabled, bool prevention,
                                        std::string_view min_severity);

}  // namespace quorel
