#include "common/agent/line_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/agent/byte_scan.hpp"

namespace quorel {
namespace {

using Vectors = LineScan::Vectors;
constexpr std::array kAllVectors = {Vectors::best, Vectors::sse2, Vectors::none};

struct Counts {
  uint64_t lines = 0;
  bool valid = true;
  uint64_t alerts = 0;  // compared only while valid
  bool operator==(const Counts& o) const {
    return lines == o.lines && valid == o.valid && (!valid || alerts == o.alerts);
  }
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{lines " << c.lines << ", valid " << c.valid << ", alerts " << c.alerts << "}";
}

// The stream given to the scan in reads of at most `read` bytes.
Counts scan(std::string_view bytes, Vectors vectors, size_t read = SIZE_MAX, size_t piece = 4096) {
  LineScan scan(piece, vectors);
  while (!bytes.empty()) {
    const size_t n = std::min({read, scan.piece_room(), bytes.size()});
    memcpy(scan.next_piece(), bytes.data(), n);
    scan.take(n);
    bytes.remove_prefix(n);
  }
  scan.finish();
  return {scan.lines(), scan.valid_utf8(), scan.alert_lines()};
}

// The same counts made apart, line by line, the markers looked for in the
// line with its ASCII capitals lowered.
Counts separately(std::string_view bytes) {
  Counts c;
  c.lines = count_line_feeds(bytes) + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
  c.valid = is_whole_utf8(bytes);
  static constexpr std::string_view kMarkers[] = {
      R"("level":"critical")", R"("level":"error")", R"("level":"warning")", R"("priority":"0")",
      R"("priority":"1")",     R"("priority":"2")",  R"("priority":"3")",    R"("priority":"4")"};
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    std::string line(bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1));
    bytes.remove_prefix(line.size());
    for (char& ch : line) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
    }
    if (std::any_of(std::begin(kMarkers), std::end(kMarkers),
                    [&](std::string_view m) { return line.find(m) != std::string::npos; })) {
      ++c.alerts;
    }
  }
  return c;
}

TEST(LineScan, MarkersCaseAndSpacing) {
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
      {R"({"leveL":"wArNiNg"})", true},
      {R"({"inner":{"level":"error"}})", true},  // anywhere in the line
      {R"({"x":"a","level":"warning","y":"b"})", true},
      {R"("level":"erro)", false},   // cut by the end of the stream
      {R"("level":"error")", true},  // from the first byte to the last
      {"", false},
  };
  for (const auto& c : cases) {
    for (Vectors v : kAllVectors) {
      EXPECT_EQ(scan(c.bytes, v).alerts, c.found ? 1u : 0u) << c.bytes;
      // The same at every place of the blocks the scan works in, among other
      // members that look like markers up to their colon.
      for (size_t shift = 0; shift < 40; ++shift) {
        const std::string longer = std::string(shift, ' ') + R"("level":"info","priority":"6",)" + c.bytes +
                                   R"(,"x":"y")" + std::string(40, ' ');
        EXPECT_EQ(scan(longer, v).alerts, c.found ? 1u : 0u) << shift << c.bytes;
      }
    }
  }
}

// Fixtures where the one pass could go wrong, each read in pieces of every
// small size so that markers, line feeds and multi-byte characters fall on
// every boundary.
TEST(LineScan, SameAsSeparateCountsOnTrickyFixtures) {
  std::vector<std::string> fixtures = {
      "",
      "\n",
      "a\nb",
      std::string("\xFF\xFE\n \n\0\n", 7),
      "{\"level\":\"error\",\"priority\":\"1\"}\n",  // two markers, one line
      "{\"level\":\"error\"}\n{\"priority\":\"0\"}\n{\"level\":\"info\"}\n{\"priority\":\"2\"}",
      "\"level\":\"error\"\n\"level\":\"error\"\n\n\"level\":\"error\"",  // markers at line starts
      "\"level\"\n:\"error\"\n\"priority\":\n\"1\"",                      // split by line feeds
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 {\"level\":\"warning\"} \xC3\xA9\n",
      "\xC3\xA9{\"priority\":\"3\"}\xE2\x82\xAC\n\xF0\x9F\x98\x80\n",
      "{\"level\":\"error\"}\n\xC3",                        // cut at the end
      "{\"level\":\"error\"}\n\xC3\n",                      // cut by a line feed
      "{\"level\":\"error\"}\n\x80\n",                      // stray continuation
      "{\"x\":\"\xED\xA0\x80\"}\n{\"level\":\"error\"}\n",  // surrogate
      "\xF4\x90\x80\x80\n",                                 // beyond U+10FFFF
      std::string(100, '\n') + "{\"LEVEL\":\"CRITICAL\"}",
      std::string(64, 'x') + "\"priority\":\"4\"" + std::string(64, '\xC3') + "\n",
  };
  // Sequences, whole or cut, across every place of a block boundary.
  for (size_t shift = 24; shift < 40; ++shift) {
    const std::string before = std::string(shift, 'x');
    fixtures.push_back(before + "\xC3\n{\"level\":\"error\"}");
    fixtures.push_back(before + "\xE2\x82" + std::string(40, 'a'));
    fixtures.push_back(before + "\xF0\x9F\x98\x80\n{\"level\":\"error\"}");
    fixtures.push_back(before + "\xF0\x9F\x98");
  }
  for (const auto& bytes : fixtures) {
    const Counts expected = separately(bytes);
    for (Vectors v : kAllVectors) {
      for (size_t read :
           {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{31}, size_t{32}, size_t{33}, SIZE_MAX}) {
        EXPECT_EQ(scan(bytes, v, read), expected) << read << " [" << bytes << "]";
      }
    }
  }
}

// Random streams of markers, near-markers, capitals, line feeds, multi-byte
// characters and (now and then) bytes that are not UTF-8, read in random
// sizes through small pieces.
TEST(LineScan, SameAsSeparateCountsOnRandomStreams) {
  const std::string_view tokens[] = {R"("level":"error")",
                                     R"("LEVEL":"Warning")",
                                     R"("level":"critical")",
                                     R"("level":"info")",
                                     R"("priority":"3")",
                                     R"("Priority":"0")",
                                     R"("priority":"7")",
                                     R"("priority":"44")",
                                     R"("level":)",
                                     R"(":"e)",
                                     R"("priority":)",
                                     R"("level" : "error")",
                                     "\"",
                                     ":",
                                     "l",
                                     "y",
                                     "\n",
                                     "\n",
                                     " ",
                                     "{\"msg\":\"plain words\"}",
                                     "\xC3\xA9",
                                     "\xE2\x82\xAC",
                                     "\xF0\x9F\x98\x80",
                                     "\xC3",
                                     "\x80",
                                     "\xFF"};
  std::mt19937 rng(20261231);
  for (int round = 0; round < 400; ++round) {
    // Mostly valid streams: the ill-formed tokens (the last three) are rare.
    const bool clean = round % 4 != 0;
    std::string bytes;
    const size_t length = rng() % (round % 10 == 0 ? 20000 : 600);
    while (bytes.size() < length) {
      size_t k = rng() % std::size(tokens);
      if (clean && k >= std::size(tokens) - 3) continue;
      if (!clean && k >= std::size(tokens) - 3 && rng() % 8 != 0) continue;
      bytes += tokens[k];
      if (rng() % 5 == 0) bytes += std::string(rng() % 40, 'x');
    }
    const Counts expected = separately(bytes);
    for (Vectors v : kAllVectors) {
      const size_t read = 1 + rng() % 100;
      EXPECT_EQ(scan(bytes, v, read, 64 + rng() % 4096), expected) << round << " read " << read;
      EXPECT_EQ(scan(bytes, v), expected) << round;
    }
  }
}

TEST(LineScan, LinesStillCountedAfterBadBytes) {
  const std::string bytes = "\xFF\n" + std::string(5000, 'a') + "\n{\"level\":\"error\"}\nlast";
  for (Vectors v : kAllVectors) {
    const Counts c = scan(bytes, v, 1000);
    EXPECT_EQ(c.lines, 4u);
    EXPECT_FALSE(c.valid);
  }
}

}  // namespace
}  // namespace quorel
