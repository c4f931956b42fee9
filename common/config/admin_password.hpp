#pragma once
// The administrator password test of the configuration screen and of the
// guarded commands.
#include <optional>
#include <string>
#include <string_view>

#include "common/host/host_paths.hpp"

namespace quorel {

// The hash to compare with: the last admin_password_hash value of the [agent]
// sections (an empty value counts), else the installation's
// default_admin_password_hash when it is not empty, else nothing.
std::optional<std::string> expected_admin_hash(const HostPaths& paths);

// The same decision on a configuration text already read.
std::optional<std::string> expected_admin_hash_in(std::string_view config_text,
                                                  std::string_view default_hash);

// True when sha256_hex of the password's bytes equals the expected hash byte
// for byte (compared in constant time); false when they differ or when there
// is nothing to compare with.
bool admin_password_matches(const HostPaths& paths, std::string_view password);

}  // namespace quorel
