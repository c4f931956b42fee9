#include "common/agent/byte_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

TEST(CountLineFeeds, AnyLengthAndPlacement) {
  EXPECT_EQ(count_line_feeds(""), 0u);
  EXPECT_EQ(count_line_feeds("\n"), 1u);
  EXPECT_EQ(count_line_feeds("a\nb\n\n"), 3u);
  // Long inputs cross the vector blocks and the 255-round accumulator limit.
  for (size_t length : {63u, 64u, 65u, 1000u, 64u * 255u, 64u * 255u + 17u, 100000u}) {
    std::string bytes(length, 'x');
    uint64_t expected = 0;
    for (size_t i = 0; i < length; i += 7) {
      bytes[i] = '\n';
      ++expected;
    }
    EXPECT_EQ(count_line_feeds(bytes), expected) << length;
    EXPECT_EQ(count_line_feeds(std::string(length, '\n')), length);
  }
}

TEST(CheckUtf8Piece, ValidInvalidAndCut) {
  struct Case {
    std::string bytes;
    bool valid;
    size_t incomplete;
  } cases[] = {
      {"plain ascii", true, 0},
      {"caf\xC3\xA9", true, 0},
      {"cut \xC3", true, 1},
      {"cut \xE2\x82", true, 2},
      {"cut \xF0\x9F\x98", true, 3},
      {"\xF0\x9F\x98\x80", true, 0},
      {"stray \x80 continuation", false, 0},
      {"\xC0\xAF overlong", false, 0},
      {"\xED\xA0\x80 surrogate", false, 0},
      {"\xF4\x90\x80\x80 beyond U+10FFFF", false, 0},
      {"\xC3 then ascii", false, 0},
      {"cut bad \xE2\x28", false, 0},
      {"\xFF", false, 0},
      {std::string(200, 'a') + "\xC3\xA9" + std::string(100, 'b') + "\xE2", true, 1},
      {std::string(200, 'a') + "\xC3" + std::string(100, 'b'), false, 0},
  };
  for (const auto& c : cases) {
    const Utf8Piece piece = check_utf8_piece(c.bytes);
    EXPECT_EQ(piece.valid, c.valid) << c.bytes;
    if (c.valid) {
      EXPECT_EQ(piece.incomplete, c.incomplete) << c.bytes;
    }
  }
}

TEST(FindAlertMarker, MarkersCaseAndSpacing) {
  struct Case {
    std::string bytes;
    bool found;
  } cases[] = {
      {R"({"level":"critical"})", true},
      {R"({"level":"error"})", true},
      {R"({"level":"warning"})", true},
      {R"({"priority":"0"})", true},
      {R"({"priority":"4"})", true},
      {R"({"LEVEL":"Error"})", true},
      {R"({"Priority":"3","x":1})", true},
      {R"({"level":"ERROR"})", true},
      {R"({"level": "error"})", false},
      {R"({"level" :"error"})", false},
      {R"({"level":"info"})", false},
      {R"({"level":"errors"})", false},
      {R"({"priority":"5"})", false},
      {R"({"priority":4})", false},
      {R"({"priority":"04"})", false},
      {R"({"sublevel":"error"})", false},
      {R"({"inner":{"level":"error"}})", true},  // anywhere in the line
      {R"({"x":"a","level":"warning","y":"b"})", true},
      {R"("level":"erro)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_alert_marker(c.bytes, c.bytes.size()) != std::string_view::npos, c.found) << c.bytes;
    // The same at every place of the blocks the scan works in, among other
    // members that look like markers up to their colon.
    for (size_t shift = 0; shift < 40; ++shift) {
      const std::string longer = std::string(shift, ' ') + R"("level":"info","priority":"6",)" + c.bytes +
                                 R"(,"x":"y")" + std::string(40, ' ');
      EXPECT_EQ(find_alert_marker(longer, longer.size()) != std::string_view::npos, c.found)
          << shift << c.bytes;
    }
  }
}

TEST(FindAlertMarker, StartLimitAndPosition) {
  const std::string bytes = std::string(40, ' ') + R"("priority":"1")";
  EXPECT_EQ(find_alert_marker(bytes, bytes.size()), 40u);
  EXPECT_EQ(find_alert_marker(bytes, 41), 40u);
  EXPECT_EQ(find_alert_marker(bytes, 40), std::string_view::npos);
  // A marker cut by the end of the bytes is not found.
  const std::string cut = std::string(40, ' ') + R"("level":"critic)";
  EXPECT_EQ(find_alert_marker(cut, cut.size()), std::string_view::npos);
}

}  // namespace
}  // namespace quorel
