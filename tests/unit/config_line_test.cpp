/*
 * Splits configuration text into lines and reads single lines, sections and numbers from them.
 * split_config_lines cuts the text, config_lines adds to each line the section it belongs to, and
 * parse_config_line takes one line apart into key and value. parse_config_unsigned reads a value
 * that has already been separated from its line.
 */
#include "common/config/config_line.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

// The first equals sign splits the line, so "key = a = b" keeps "a = b". A value that begins with
// a double quote runs to the next one, and what follows is dropped; without a closing quote it
// runs to the end. A backslash escapes nothing, so the value of "a\"b" ends after the backslash.
// Single quotes are ordinary characters, and an empty key is accepted.
TEST(ParseConfigLine, TableOfLines) {
  struct Case {
    std::string_view line;
    bool parses;
    std::string key, value;
  } cases[] = {
      {"", false, "", ""},
      {"# key = value", false, "", ""},
      {"#", false, "", ""},
      {"no equals sign", false, "", ""},
      {"[sender]", false, "", ""},
      {"key = value", true, "key", "value"},
      {"key=value", true, "key", "value"},
      {"= value", true, "", "value"},
      {"key =", true, "key", ""},
      {"key = a = b", true, "key", "a = b"},
      {"key = value # comment", true, "key", "value"},
      {"key = value#comment", true, "key", "value"},
      {"key = # only a comment", true, "key", ""},
      {"key = \"quoted # not a comment\"", true, "key", "quoted # not a comment"},
      {"key = \"  spaced  \" trailing # comment", true, "key", "  spaced  "},
      {"key = \"\"", true, "key", ""},
      {"key = \"critical", true, "key", "critical"},
      {"key = \"", true, "key", ""},
      {"key = 'single' # c", true, "key", "'single'"},
      {"key = \"a\\\"b\"", true, "key", "a\\"},
      {"  key \t=\t value  ", true, "key", "value"},
      {"k\xC2\xA0=\xE3\x80\x80v\xC2\xA0", true, "k", "v"},  // Unicode white space trims too
      {"key = +20", true, "key", "+20"},
  };
  for (const auto& c : cases) {
    const auto entry = parse_config_line(c.line);
    ASSERT_EQ(entry.has_value(), c.parses) << c.line;
    // Rows that do not parse have no entry to read, and their key and value are fillers.
    if (!entry) continue;
    EXPECT_EQ(entry->key, c.key) << c.line;
    EXPECT_EQ(entry->value, c.value) << c.line;
  }
}

// A line feed ends a line and does not open another: "a\nb\n" has two lines, and empty text has
// none while a single line feed has one empty line.
TEST(SplitConfigLines, LineEnds) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_config_lines(""), V{});
  EXPECT_EQ(split_config_lines("\n"), V{""});
  EXPECT_EQ(split_config_lines("a\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(split_config_lines("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(split_config_lines("a\n\n\nb"), (V{"a", "", "", "b"}));
  EXPECT_EQ(split_config_lines("a\rb\r\r\n"), (V{"a\rb\r"}));  // only the CR before LF goes
  EXPECT_EQ(split_config_lines("last\r"), (V{"last\r"}));
}

TEST(ConfigLines, SectionsAreWholeTrimmedHeaders) {
  const auto lines = config_lines("top = 1\n  [sender]  \nk = v\n[sender] # c\nk = w\n[Sender]\n");
  // The checks below index up to 5, so a wrong count has to stop the test first.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].section, "");
  EXPECT_TRUE(lines[1].header);
  // The raw line keeps its spaces while the section name is trimmed, so a rewriter can copy the
  // line unchanged.
  EXPECT_EQ(lines[1].raw, "  [sender]  ");
  EXPECT_EQ(lines[2].section, "[sender]");
  // A header with a comment opens a section under that whole text, so "k = w" does not belong to
  // "[sender]".
  EXPECT_EQ(lines[4].section, "[sender] # c");
  EXPECT_EQ(lines[5].section, "[Sender]");
}

// One leading plus sign is allowed, and leading zeros stay decimal. Anything left after the digits
// refuses the whole text, and one past UINT64_MAX gives no value instead of wrapping to 0.
TEST(ParseConfigUnsigned, Cases) {
  struct Case {
    std::string_view in;
    std::optional<uint64_t> out;
  } cases[] = {
      {"20", 20},
      {"+20", 20},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"20s", std::nullopt},
      {"1e3", std::nullopt},
      {"1 000", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_config_unsigned(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorel
