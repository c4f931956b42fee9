/*
 * Drops trailing slashes by shortening a view, so the caller's text must outlive it.
 */
#include "common/server/server_address.hpp"

namespace quorel {

std::string_view base_address(std::string_view server_url) {
  while (!server_url.empty() && server_url.back() == '/') server_url.remove_suffix(1);
  return server_url;
}

}  // namespace quorel
