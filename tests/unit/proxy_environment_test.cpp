/*
 * Checks which proxy a URL gets from a given set of environment variables. The helper from passes
 * read_proxy_environment a lookup into a map, so the variables set on the machine play no part.
 * The result then goes to proxy_for_url, or its no_proxy member is looked at directly.
 */
#include "common/server/proxy_environment.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quorel {
namespace {

// An unset name gives null and a name set to nothing gives an empty string, as getenv does. The
// cases with empty values depend on that difference.
ProxyEnvironment from(const std::map<std::string, std::string>& vars) {
  return read_proxy_environment([&](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

// The scheme's own variable goes before ALL_PROXY, and within each name upper case goes before
// lower case. An empty REQUEST_METHOD still counts as CGI.
TEST(ProxyEnvironment, ChoosesTheProxyForEachScheme) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string https, http;
  };
  const Case cases[] = {
      {{}, "", ""},
      {{{"HTTPS_PROXY", "http://s:1"}}, "http://s:1", ""},
      {{{"https_proxy", "http://s:1"}}, "http://s:1", ""},
      {{{"HTTPS_PROXY", "http://U:1"}, {"https_proxy", "http://l:1"}}, "http://U:1", ""},
      {{{"HTTP_PROXY", "http://h:1"}}, "", "http://h:1"},
      {{{"HTTP_PROXY", "http://H:1"}, {"http_proxy", "http://h:1"}}, "", "http://H:1"},
      {{{"ALL_PROXY", "socks5://a:1"}}, "socks5://a:1", "socks5://a:1"},
      {{{"all_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://s:1"}}, "http://s:1", "http://a:1"},
      {{{"ALL_PROXY", "http://A:1"}, {"all_proxy", "http://a:1"}}, "http://A:1", "http://A:1"},
      // An empty upper-case value counts as absent.
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "http://l:1"}}, "http://l:1", ""},
      // Under CGI nothing of the environment is taken, not even HTTPS_PROXY.
      {{{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", "http://s:1"}, {"ALL_PROXY", "http://a:1"}}, "", ""},
      {{{"REQUEST_METHOD", ""}, {"HTTP_PROXY", "http://h:1"}}, "", ""},
  };
  for (const auto& c : cases) {
    const auto env = from(c.vars);
    EXPECT_EQ(proxy_for_url(env, "https://server/rules"), c.https);
    // The scheme is written in capitals to show that its case does not matter.
    EXPECT_EQ(proxy_for_url(env, "HTTP://server/rules"), c.http);
  }
}

TEST(ProxyEnvironment, NoProxyUpperCaseFirst) {
  EXPECT_EQ(from({{"NO_PROXY", "a"}, {"no_proxy", "b"}}).no_proxy, "a");
  EXPECT_EQ(from({{"no_proxy", "b"}}).no_proxy, "b");
  EXPECT_FALSE(from({}).no_proxy);
  EXPECT_FALSE(from({{"REQUEST_METHOD", "POST"}, {"NO_PROXY", "a"}}).no_proxy);
}

}  // namespace
}  // namespace quorel
