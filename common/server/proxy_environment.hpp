#pragma once
// Proxies come from the environment only: ALL_PROXY, HTTP_PROXY, HTTPS_PROXY
// and NO_PROXY, each read under its upper-case name first and under its
// lower-case name when the upper-case one is absent. A set REQUEST_METHOD (a
// CGI context, where HTTP_PROXY may come from a request header) turns them
// all off.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

struct ProxyEnvironment {
  std::optional<std::string> all_proxy;
  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  std::optional<std::string> no_proxy;
};

// Looks a variable up; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The proxy variables as the process environment (or `lookup`) holds them.
ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup);
ProxyEnvironment read_proxy_environment();

// The proxy for one request address: the scheme's own variable, else
// ALL_PROXY; empty to go straight to the host.
std::string proxy_for_url(const ProxyEnvironment& env, std::string_view url);

}  // namespace quorel
