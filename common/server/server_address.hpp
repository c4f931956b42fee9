#pragma once
// Addresses of the management server's requests: the configured server_url
// with every trailing "/" removed, the operation's path appended directly.
#include <string>
#include <string_view>

namespace quorel {

// server_url without its trailing "/" characters; nothing else is changed.
std::string_view base_address(std::string_view server_url);

}  // namespace quorel
