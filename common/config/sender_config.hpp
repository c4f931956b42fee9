#pragma once
// The management server settings from the [sender] sections.
#include <string>

#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

struct SenderConfig {
  std::string server_url;
  std::string api_key;
  bool verify_tls = true;
};

// Reads server_url, api_key and verify_tls (true only for the exact value
// "true") from every [sender] section, a later line replacing an earlier one.
// Fails with "Cannot read config: {}" when the file is unreadable.
Result<SenderConfig> read_sender_config(const HostPaths& paths);

// The same from a text already read.
SenderConfig sender_config_from_text(std::string_view text);

}  // namespace quorel
