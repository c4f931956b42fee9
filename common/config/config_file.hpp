#pragma once
// Reading the agent's configuration file whole. A file that cannot be opened
// or read, that is not a regular file (a FIFO, a device, a directory), that
// is larger than 64 MiB, or whose content is not valid UTF-8, is unreadable;
// the error is the system's text, for the callers' own messages. Reading
// never waits on the file.
#include <string>

#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

Result<std::string> read_config_text(const HostPaths& paths);

// The text, or the empty text when the file is unreadable (for the readers
// that fall back to their defaults).
std::string read_config_text_or_empty(const HostPaths& paths);

}  // namespace quorel
