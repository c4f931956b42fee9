#pragma once
// The two values that come with the installation rather than from the
// agent's configuration, read from the small settings file installed beside
// the program (HostPaths::install_settings). The file holds lines
//   default_server_url = "https://..."
//   default_admin_password_hash = "<64 lowercase hex digits>"
// read like the configuration's key lines. Either may be empty; a missing or
// unreadable file means both are empty.
#include <string>

#include "common/host/host_paths.hpp"

namespace quorel {

struct InstallSettings {
  std::string default_server_url;
  std::string default_admin_password_hash;
};

InstallSettings read_install_settings(const HostPaths& paths);

}  // namespace quorel
