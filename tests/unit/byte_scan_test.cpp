/*
 * Counts line feeds in byte blocks and judges pieces of UTF-8 that may end in the middle of a
 * character. count_line_feeds is compared with a count kept by a simple loop, over lengths around
 * the block size and far beyond it. check_utf8_piece separates bytes that can never be valid from
 * a tail that later bytes could complete.
 */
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
    // Seven shares no factor with 64, so over long inputs the line feeds fall on every offset
    // within a 64-byte block.
    for (size_t i = 0; i < length; i += 7) {
      bytes[i] = '\n';
      ++expected;
    }
    EXPECT_EQ(count_line_feeds(bytes), expected) << length;
    // With every byte a match, any per-byte counter grows by one each round, which is the hardest
    // case for the limit.
    EXPECT_EQ(count_line_feeds(std::string(length, '\n')), length);
  }
}

// A sequence cut at the very end is valid, with the number of its bytes already seen: "\xE2\x82"
// gives 2. The same cut followed by other text is invalid.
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
    // For invalid bytes the incomplete count is left open; the zeros in those rows are fillers.
    if (c.valid) {
      EXPECT_EQ(piece.incomplete, c.incomplete) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace quorel
