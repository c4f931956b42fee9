// YARA metadata: tier texts, declared rule names, file stems, the order in
// which declarations and stems fill the map, and the file's form.
#include "common/server/yara_metadata.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using Names = std::vector<std::string>;

// White space around the word is trimmed and ASCII case ignored, then the whole word must match.
// Anything else, even "prevented" or an empty text, falls back to Analyze instead of failing.
TEST(ParseActionTier, TrimsFoldsAsciiAndDefaultsToAnalyze) {
  const std::pair<const char*, ActionTier> cases[] = {
      {" PREVENT ", ActionTier::Prevent},
      {"Detect", ActionTier::Detect},
      {"\t\xE2\x80\x83prevent\n", ActionTier::Prevent},  // U+2003 EM SPACE is white space
      {"detect", ActionTier::Detect},
      {"analyze", ActionTier::Analyze},
      {"block", ActionTier::Analyze},
      {"", ActionTier::Analyze},
      {"pre vent", ActionTier::Analyze},
      {"d\xC3\xA9tect", ActionTier::Analyze},
      {"prevented", ActionTier::Analyze},
  };
  for (const auto& [text, tier] : cases) EXPECT_EQ(parse_action_tier(text), tier) << text;
  // These texts are the ones write_yara_metadata puts in the file.
  EXPECT_EQ(action_tier_text(ActionTier::Prevent), "prevent");
  EXPECT_EQ(action_tier_text(ActionTier::Detect), "detect");
  EXPECT_EQ(action_tier_text(ActionTier::Analyze), "analyze");
}

// A declaration is a line that, after leading white space, starts with "rule " or "private rule ",
// with exactly one space at each place. A tab, a double space, another modifier or a capital
// letter makes the line no declaration.
TEST(YaraRuleNames, DeclarationsOnly) {
  const std::pair<const char*, Names> cases[] = {
      {"rule a {\n condition: true\n}\nprivate rule b\n{\n}\n", {"a", "b"}},
      {"rule x: tag\nrule y{\nrule z", {"x", "y", "z"}},
      {"rule a\r\nprivate rule b\r\n", {"a", "b"}},
      {"  rule  spaced\n\trule t\nrule {\n", {"t"}},
      {"global rule g\nRule cap\nrule\tx\nprivate  rule p\n// rule c\n", {}},
      {"rule dup\nrule dup\n", {"dup", "dup"}},
      {"rule r\xC3\xA9gle_1-x\nrule \xE5\x90\x8D\xE5\x89\x8D\n",
       {"r\xC3\xA9gle_1", "\xE5\x90\x8D\xE5\x89\x8D"}},
      {"rule _\nrule 9lives\nrule \nrule", {"_", "9lives"}},
      {"private rule \nprivate rule q", {"q"}},
      {"", {}},
  };
  for (const auto& [text, names] : cases) EXPECT_EQ(yara_rule_names(text), names) << text;
}

// Every trailing .yar is removed first, then every trailing .yara, and there is no way back to the
// first step. So x.yara.yar loses both endings, but x.yar.yara keeps its .yar.
TEST(YaraFileStem, YarThenYaraSuffixesCaseSensitive) {
  const std::pair<const char*, const char*> cases[] = {
      {"x.yar", "x"}, {"x.yara", "x"},    {"x.yara.yar", "x"},  {"x.yar.yara", "x.yar"}, {"x.YAR", "x.YAR"},
      {".yar", ""},   {"x.yar.yar", "x"}, {"x.yara.yara", "x"}, {"x.yml", "x.yml"},      {"yar", "yar"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(yara_file_stem(name), stem) << name;
}

// Score and rate are absent unless given, so most cases set the tier alone.
RuleMeta meta(ActionTier tier, std::optional<uint32_t> score = {}, std::optional<std::string> fp = {}) {
  return RuleMeta{tier, score, std::move(fp)};
}

TEST(RecordYaraRule, DeclarationsWinOverStemsAndLaterDeclarationsWin) {
  YaraMetadata m;
  record_yara_rule(m, meta(ActionTier::Prevent, 90, "0.02"), "rule a {}\nprivate rule b {}\n", "pack.yar");
  // Two declared names and the file's stem, each with the same metadata.
  ASSERT_EQ(m.size(), 3u);
  for (const char* key : {"a", "b", "pack"}) {
    // Must come before the lookups below, because operator[] on a map would insert a missing key
    // and hide its absence.
    ASSERT_TRUE(m.count(key)) << key;
    EXPECT_EQ(m[key].action_tier, ActionTier::Prevent);
    EXPECT_EQ(m[key].confidence_score, 90u);
    EXPECT_EQ(m[key].estimated_fp_rate, "0.02");
  }

  // A stem first, a declaration of the same name later: the declaration wins.
  YaraMetadata stem_first;
  // The text declares nothing, so only the stem a is entered.
  record_yara_rule(stem_first, meta(ActionTier::Detect), "no declaration here", "a.yar");
  record_yara_rule(stem_first, meta(ActionTier::Prevent), "rule a {}", "other.yar");
  EXPECT_EQ(stem_first["a"].action_tier, ActionTier::Prevent);

  // A declaration first, a stem of the same name later: the declaration stays.
  YaraMetadata declared_first;
  record_yara_rule(declared_first, meta(ActionTier::Prevent), "rule a {}", "first.yar");
  // The stem is a again, but the key is taken, so Detect must not replace Prevent.
  record_yara_rule(declared_first, meta(ActionTier::Detect), "nothing", "a.yar");
  EXPECT_EQ(declared_first["a"].action_tier, ActionTier::Prevent);

  // A later declaration replaces an earlier one.
  record_yara_rule(declared_first, meta(ActionTier::Analyze, 5), "rule a {}", "third.yar");
  EXPECT_EQ(declared_first["a"].action_tier, ActionTier::Analyze);
  // The score, absent from the first declaration, arrives with the new tier.
  EXPECT_EQ(declared_first["a"].confidence_score, 5u);

  // A file named ".yar" gives the empty key.
  YaraMetadata empty_stem;
  record_yara_rule(empty_stem, meta(ActionTier::Detect), "", ".yar");
  EXPECT_EQ(empty_stem.count(""), 1u);
}

TEST(WriteYaraMetadata, PrettyObjectWithAbsentMembersLeftOut) {
  testing::TempRoot root;
  YaraMetadata m;
  m["full"] = meta(ActionTier::Prevent, 90, "0.02");
  // Added after "full" but expected before it, as the file lists the rules in key order.
  m["bare"] = meta(ActionTier::Analyze);
  // The old content is longer than the new text, so a write that failed to shorten the file would
  // leave some of it behind.
  root.write("dir/yara_metadata.json", std::string(5000, 'x'));  // replaced whole
  ASSERT_TRUE(write_yara_metadata(root.path() / "dir", m).ok());
  // Scores are written as numbers and rates as strings, members without a value are left out
  // rather than set to null, and no line feed ends the file.
  EXPECT_EQ(testing::TempRoot::read(root.path() / "dir/yara_metadata.json"),
            "{\n"
            "  \"bare\": {\n"
            "    \"action_tier\": \"analyze\"\n"
            "  },\n"
            "  \"full\": {\n"
            "    \"action_tier\": \"prevent\",\n"
            "    \"confidence_score\": 90,\n"
            "    \"estimated_fp_rate\": \"0.02\"\n"
            "  }\n"
            "}");

  // An empty map still writes a file, replacing the earlier rules with an empty object.
  ASSERT_TRUE(write_yara_metadata(root.path() / "dir", {}).ok());
  EXPECT_EQ(testing::TempRoot::read(root.path() / "dir/yara_metadata.json"), "{}");

  // The missing directories are not created; the call fails, and its error names the full path of
  // the file.
  const auto missing = write_yara_metadata(root.path() / "no/such/dir", m);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to write " + (root.path() / "no/such/dir/yara_metadata.json").string());
}

}  // namespace
}  // namespace quorel
