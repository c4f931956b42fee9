/*
 * Takes a snapshot of the proxy variables through a lookup function, then picks from that snapshot
 * by the scheme of a URL. The overload without arguments only supplies std::getenv as the lookup,
 * so both forms follow the same rules.
 */
#include "common/server/proxy_environment.hpp"

#include <cstdlib>

#include "common/text/ascii.hpp"

namespace quorel {
namespace {

// An empty value names no proxy and counts as absent.
std::optional<std::string> variable(const EnvironmentLookup& lookup, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = lookup(name);
    // The text is copied at once because a later change to the environment may invalidate the
    // pointer.
    if (v != nullptr && *v != '\0') return std::string(v);
  }
  return std::nullopt;
}

}  // namespace

ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup) {
  // Mere presence counts here: an empty REQUEST_METHOD also turns the proxies off.
  const char* cgi = lookup("REQUEST_METHOD");
  if (cgi != nullptr) return {};
  ProxyEnvironment env;
  env.all_proxy = variable(lookup, "ALL_PROXY", "all_proxy");
  env.http_proxy = variable(lookup, "HTTP_PROXY", "http_proxy");
  env.https_proxy = variable(lookup, "HTTPS_PROXY", "https_proxy");
  env.no_proxy = variable(lookup, "NO_PROXY", "no_proxy");
  return env;
}

ProxyEnvironment read_proxy_environment() {
  return read_proxy_environment([](const char* name) -> const char* { return std::getenv(name); });
}

std::string proxy_for_url(const ProxyEnvironment& env, std::string_view url) {
  // The branches mix members with a temporary, so the result is a copy that the reference keeps
  // alive.
  const auto& own = starts_with_ascii_nocase(url, "https://")  ? env.https_proxy
                    : starts_with_ascii_nocase(url, "http://") ? env.http_proxy
                                                               : std::optional<std::string>{};
  if (own) return *own;
  return env.all_proxy.value_or("");
}

}  // namespace quorel
