// The shell's own checks: the link opener's pattern, the page's permissions,
// the key comparison, the channel URL and the settings it starts with.
#include <gtest/gtest.h>

#include "ui/shell/application_settings.hpp"
#include "ui/shell/channel.hpp"
#include "ui/shell/link_opener.hpp"
#include "ui/shell/page_scripts.hpp"
#include "ui/shell/permissions.hpp"

namespace quorel {
namespace {

// The scheme is matched from the first character and in lower case, so a leading space or HTTPS is
// enough to be refused.
TEST(LinkOpener, OnlyWebMailAndPhoneAddresses) {
  for (const char* url :
       {"https://example.org/x", "http://a.b", "mailto:user@example.org", "tel:0123456789", "https://x1"}) {
    EXPECT_TRUE(link_allowed(url)) << url;
  }
  for (const char* url :
       {"https://", "https://x", "http:///etc/passwd", "file:///etc/passwd", "javascript:alert(1)",
        "mailto:", "mailto:@x", "tel:+33", " https://a.b", "HTTPS://a.b", "ftp://a.b", ""}) {
    EXPECT_FALSE(link_allowed(url)) << url;
  }
}

// Names are compared whole and by case. One allowed operation does not open its service: open_url
// passes but open_path does not, and a further bar after open_url is refused as well.
TEST(Permissions, DefaultSetAndTheOpenerOnly) {
  for (const char* name : {"plugin:opener|open_url", "plugin:app|version", "plugin:event|listen",
                           "plugin:window|title", "plugin:path|join"}) {
    EXPECT_TRUE(builtin_permitted(name)) << name;
  }
  for (const char* name :
       {"plugin:shell|execute", "plugin:shell|spawn", "plugin:fs|write_file", "plugin:opener|open_path",
        "plugin:window|close", "plugin:window|set_title", "plugin:opener", "plugin:|open_url",
        "plugin:opener|open_url|x", "get_dashboard", "plugin:Opener|open_url"}) {
    EXPECT_FALSE(builtin_permitted(name)) << name;
  }
}

// The unequal keys are one byte shorter, one byte longer, different in the first byte and
// different in the last, so a comparison of a common prefix, or one that skips either end, would
// fail.
TEST(ChannelKey, ComparedByLengthAndEveryByte) {
  EXPECT_TRUE(keys_equal("abcdefghij0123456789", "abcdefghij0123456789"));
  EXPECT_FALSE(keys_equal("abcdefghij0123456789", "abcdefghij012345678"));
  EXPECT_FALSE(keys_equal("abcdefghij0123456789", "abcdefghij01234567890"));
  EXPECT_FALSE(keys_equal("abcdefghij0123456789", "bbcdefghij0123456789"));
  EXPECT_FALSE(keys_equal("abcdefghij0123456789", "abcdefghij0123456788"));
  EXPECT_FALSE(keys_equal("abcdefghij0123456789", ""));
}

// The name is what stands between the question mark and the fragment, and it is decoded after that
// cut. In a%2F..%3F%23b#fragment the bare # ends the name, while %23 becomes a # inside it. Broken
// escapes such as %zz or a lone %4 stay as written, and an address without a query gives an empty
// name.
TEST(ChannelUrl, CommandNameFromTheQueryDecoded) {
  const struct {
    const char* uri;
    const char* name;
  } cases[] = {
      {"quorel-ipc://localhost/?get_dashboard", "get_dashboard"},
      {"quorel-ipc://localhost/?.", "."},
      {"quorel-ipc://localhost/?..", ".."},
      {"quorel-ipc://localhost/?plugin%3Aopener%7Copen_url", "plugin:opener|open_url"},
      {"quorel-ipc://localhost/?get%20config", "get config"},
      {"quorel-ipc://localhost/?a%2F..%3F%23b#fragment", "a/..?#b"},
      {"quorel-ipc://localhost/?bad%zz%4", "bad%zz%4"},
      {"quorel-ipc://localhost/?", ""},
      {"quorel-ipc://localhost/get_dashboard", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(command_from_uri(c.uri), c.name) << c.uri;
}

// Only the form of the name counts here: plugin:shell|execute is a builtin name although
// builtin_permitted refuses it. Both sides of the first bar must hold something, and a second bar
// does no harm to the form.
TEST(Permissions, OnlyServiceBarOperationNamesAreBuiltins) {
  for (const char* name : {"plugin:opener|open_url", "plugin:shell|execute", "plugin:a|b|c"}) {
    EXPECT_TRUE(is_builtin_name(name)) << name;
  }
  for (const char* name : {"plugin:foo", "plugin:", "plugin:|open_url", "plugin:opener|", "plugin:|",
                           "Plugin:a|b", "get_dashboard"}) {
    EXPECT_FALSE(is_builtin_name(name)) << name;
  }
}

TEST(ApplicationSettings, TheProgramsConstants) {
  const auto s = build_application_context();
  EXPECT_EQ(s.product_name, "Quorel EDR");
  EXPECT_EQ(s.version.major, 2u);
  EXPECT_EQ(s.version.minor, 3u);
  EXPECT_EQ(s.version.patch, 5u);
  EXPECT_TRUE(s.version.pre_release.empty() && s.version.build.empty());
  EXPECT_EQ(s.identifier, "com.quorel.edr.console");
  EXPECT_EQ(s.window_icon.size(), 1048576u);
  // Stops the test unless there is exactly one window, because the next line reads element 0.
  ASSERT_EQ(s.windows.size(), 1u);
  const auto& w = s.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Quorel EDR Agent");
  EXPECT_EQ(w.width, 1100.0);
  EXPECT_EQ(w.height, 750.0);
  EXPECT_TRUE(w.centered && w.resizable && w.closable && !w.private_browsing && !w.zoom_hotkeys);
  EXPECT_FALSE(s.security_policy);
}

// Stricter than parse_version of the update check: exactly three numbers, no leading zero, no v,
// and a hyphen or plus sign must be followed by text.
TEST(ApplicationSettings, SemanticVersions) {
  EXPECT_TRUE(parse_semantic_version("10.0.1-rc.1+build.5"));
  for (const char* bad : {"2.3", "2.3.5.1", "02.3.5", "2.3.x", "2.3.5-", "2.3.5+", "", "v2.3.5"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(ChannelScript, KeyAndSystemNameWrittenAsJsonStrings) {
  // The key holds a quote, which must come out escaped or it would end the script's string early,
  // and a dollar sign, which must come through unchanged.
  const std::string script = build_channel_script("ab\"c$d", "linux");
  EXPECT_NE(script.find(R"(const KEY = "ab\"c$d";)"), std::string::npos);
  EXPECT_NE(script.find(R"(const OS_NAME = "linux";)"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
}

}  // namespace
}  // namespace quorel
