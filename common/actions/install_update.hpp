#pragma once
// The update installation: the check for the running version, the package's
// download into its private update directory, the script beside it and
// pkexec started on it without waiting.
#include <string>

#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// install_update_cmd: the check for the running version, then, when a newer
// package exists, its download, the script beside it and "pkexec bash
// <script>" started without waiting. "Deja a jour" when there is nothing to
// install; "Installation de v{} en cours... L'application va redemarrer."
// once pkexec has started.
Result<std::string> install_update(const HostPaths& paths);

}  // namespace quorel
