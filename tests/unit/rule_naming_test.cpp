// Rule keys, rule file names made safe, page addresses and base addresses.
#include "common/server/rule_naming.hpp"

#include <gtest/gtest.h>

#include "common/server/server_address.hpp"

namespace quorel {
namespace {

using namespace std::string_literals;
using Opt = std::optional<std::string>;

// Each slash, backslash and pair of dots becomes an underscore, and a run of underscores shrinks
// to one: "../../etc/x" turns into "____etc_x" and then "_etc_x". Pairs are taken from the left,
// so "..." leaves one dot and gives "_.". Single dots and control characters stay.
TEST(SanitizeRuleFileName, NoSlashBackslashOrDoubleDotSurvives) {
  const std::pair<std::string, std::string> cases[] = {
      {"../../etc/x", "_etc_x"},
      {"rules/linux/ssh.yml", "rules_linux_ssh.yml"},
      {"a\\b/c..d", "a_b_c_d"},
      {"..\\..\\x", "_x"},
      {"/etc/passwd", "_etc_passwd"},
      {"...", "_."},
      {"....", "_"},
      {".", "."},
      {"..", "_"},
      {"a__b___c", "a_b_c"},
      {"plain.yar", "plain.yar"},
      {"n\x01ul\0x"s, "n\x01ul\0x"s},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    const std::string got = sanitize_rule_file_name(in, std::nullopt);
    EXPECT_EQ(got, out) << in;
    // These two checks hold the rule itself for each case, apart from the expected text in the
    // table.
    EXPECT_EQ(got.find('/'), std::string::npos) << in;
    EXPECT_EQ(got.find(".."), std::string::npos) << in;
  }
}

// The path is used just when the name is absent. If neither is there the result is empty, so a
// caller has to expect an empty name.
TEST(SanitizeRuleFileName, FilenameThenFilepathNeverRuleName) {
  EXPECT_EQ(sanitize_rule_file_name("f.yml", "p/q.yml"), "f.yml");
  EXPECT_EQ(sanitize_rule_file_name("", "p/q.yml"), "");  // present but empty: no fall-back
  EXPECT_EQ(sanitize_rule_file_name(std::nullopt, "p/q.yml"), "p_q.yml");
  EXPECT_EQ(sanitize_rule_file_name(std::nullopt, std::nullopt), "");
}

// The key tries the same two members and then the rule name, which the file name does not use. An
// empty member counts as present and ends the search.
TEST(RuleKey, FirstPresentMemberEvenWhenEmpty) {
  const std::tuple<Opt, Opt, Opt, std::string> cases[] = {
      {"f", "p", "r", "f"}, {std::nullopt, "p", "r", "p"}, {std::nullopt, std::nullopt, "r", "r"},
      {"", "p", "r", ""},   {std::nullopt, "", "r", ""},   {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& [f, p, r, key] : cases) EXPECT_EQ(rule_key(f, p, r), key);
}

// The parts are joined as they are, with no percent-encoding: blanks, slashes and & go through
// unchanged. The tier parameter is added just when a tier is given.
TEST(RulesPageAddress, FormatWithAndWithoutTier) {
  EXPECT_EQ(rules_page_address("https://s.example//", "sigma", "linux", 2000, 4000, std::nullopt),
            "https://s.example/rules/sigma/linux?limit=2000&offset=4000");
  EXPECT_EQ(rules_page_address("https://s.example", "yara", "linux", 2000, 0, "detect"),
            "https://s.example/rules/yara/linux?limit=2000&offset=0&tier=detect");
  // A trailing blank keeps the slashes before it; nothing is trimmed or added.
  EXPECT_EQ(rules_page_address("s.example/ ", "a b", "x/y", 2000, 0, "t&u"),
            "s.example/ /rules/a b/x/y?limit=2000&offset=0&tier=t&u");
  EXPECT_EQ(rules_page_address("", "sigma", "linux", 2000, 0, std::nullopt),
            "/rules/sigma/linux?limit=2000&offset=0");
}

// Trimming stops at the first character from the end that is no slash, so a trailing blank
// protects the slash before it. An address of nothing but slashes becomes empty.
TEST(BaseAddress, OnlyTrailingSlashesGo) {
  EXPECT_EQ(base_address("https://h/api//"), "https://h/api");
  EXPECT_EQ(base_address("///"), "");
  EXPECT_EQ(base_address(" https://h/ "), " https://h/ ");
}

}  // namespace
}  // namespace quorel
