#include <gtest/gtest.h>

#include "common/agent/line_readers.hpp"

namespace quorel {
namespace {

using Lines = std::vector<std::string>;

TEST(WindowLines, CutDropAndSkips) {
  struct Case {
    std::string window;
    bool cut;
    uint64_t n;
    Lines lines;
  } cases[] = {
      {"a\nb\nc\n", false, 10, {"a", "b", "c"}},
      {"a\nb\nc", false, 10, {"a", "b", "c"}},
      {"ial\nb\nc\n", true, 10, {"b", "c"}},
      // The first line is dropped even when it is whole.
      {"a\nb\nc\n", true, 10, {"b", "c"}},
      // A cut multi-byte character: the invalid piece is skipped and the
      // next valid line is the dropped one.
      {"\xA9t\nwhole\nkept\n", true, 10, {"kept"}},
      // A blank first line is the dropped one too.
      {"\nx\ny\n", true, 10, {"x", "y"}},
      {"  \n\t\r\n  a  \r\n\xC2\xA0\n b\n", false, 10, {"a", "b"}},
      // Blank lines take none of the n places.
      {"a\nb\n\n   \n\n", false, 1, {"b"}},
      {"a\nb\nc\nd\n", false, 2, {"c", "d"}},
      {"a\nb\n", false, 0, {}},
      {"ok\nbad \xFF\nfine\n", false, 10, {"ok", "fine"}},
      {"\xFF\n\xFE\n", true, 10, {}},
      {"", false, 10, {}},
      {"only one line cut", true, 10, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_lines(c.window, c.cut, c.n), c.lines) << c.window;
    // Any end of the window answers the same lines, or leaves it open.
    for (size_t from = 1; from < c.window.size(); ++from) {
      const auto end = window_end_lines(std::string_view(c.window).substr(from), c.cut, c.n);
      if (end) {
        EXPECT_EQ(*end, c.lines) << c.window << " from " << from;
      }
    }
  }
}

TEST(WindowEndLines, SettlesOnlyWhatTheEndShows) {
  // Lines whole after the first line feed of the end: enough for n = 2 of a
  // window that is not cut.
  EXPECT_EQ(window_end_lines("xx\na\nb\n", false, 2), (Lines{"a", "b"}));
  EXPECT_EQ(window_end_lines("xx\na\nb\n", false, 3), std::nullopt);
  // Cut: a valid line must stand before the oldest kept one, since the
  // dropped line could be any valid one further back.
  EXPECT_EQ(window_end_lines("xx\na\nb\n", true, 2), std::nullopt);
  EXPECT_EQ(window_end_lines("xx\n\na\nb\n", true, 2), (Lines{"a", "b"}));
  EXPECT_EQ(window_end_lines("xx\n\xFF\na\nb\n", true, 2), std::nullopt);
  EXPECT_EQ(window_end_lines("no line feed", false, 1), std::nullopt);
}

}  // namespace
}  // namespace quorel
