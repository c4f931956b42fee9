// The line readers on real files under a temporary root.
#include "common/agent/line_readers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;
using Lines = std::vector<std::string>;

// The one-reading count gives what the two separate counts give.
void expect_same_as_both_counts(const std::filesystem::path& file) {
  const auto both = count_lines_and_alerts(file);
  EXPECT_EQ(both.lines, count_lines(file)) << file;
  const auto alerts = count_alert_lines(file, 0);
  ASSERT_EQ(both.alerts.ok(), alerts.ok()) << file;
  if (alerts.ok()) {
    EXPECT_EQ(*both.alerts, *alerts) << file;
  }
  const auto stamp = file_stamp_of(file);
  if (both.stamp) {
    EXPECT_EQ(*both.stamp, *stamp) << file;
  }
}

TEST(TailLines, FileSmallerThanWindowKeepsEveryLine) {
  TempRoot root;
  const auto file = root.write("f.jsonl", "one\ntwo\nthree\n");
  EXPECT_EQ(tail_lines(file, 10), (Lines{"one", "two", "three"}));
  EXPECT_EQ(tail_lines(file, 2), (Lines{"two", "three"}));
  EXPECT_EQ(tail_lines(file, 0), Lines{});
  const auto no_end = root.write("g.jsonl", "one\n\n  \ntwo");
  EXPECT_EQ(tail_lines(no_end, 10), (Lines{"one", "two"}));
}

TEST(TailLines, WindowStartingAtALineDropsThatLine) {
  TempRoot root;
  // Two records of exactly 4096 bytes each, then one more: a window of 4096
  // x 2 bytes starts exactly at the second record, which is dropped.
  const std::string a(4095, 'a'), b(4095, 'b'), c(4095, 'c');
  const auto file = root.write("f.jsonl", a + "\n" + b + "\n" + c + "\n");
  EXPECT_EQ(tail_lines(file, 2), Lines{c});
  EXPECT_EQ(tail_lines(file, 3), (Lines{a, b, c}));  // the window is the whole file
}

TEST(TailLines, WindowCutInsideMultiByteCharacter) {
  TempRoot root;
  // The window of 2 x 4096 bytes starts on the second byte of "é" (C3 A9):
  // the cut piece is not UTF-8 and is skipped; the next, whole line is the
  // one dropped, so only the last line remains.
  const std::string whole(8180, 'w');
  const std::string window = "\xA9rest\n" + whole + "\nlast\n";
  ASSERT_EQ(window.size(), 8192u);
  const auto file = root.write("f.jsonl", "x\nhh\xC3" + window);
  EXPECT_EQ(tail_lines(file, 2), Lines{"last"});
  // The whole file: the character is whole again and its line is kept.
  EXPECT_EQ(tail_lines(file, 4), (Lines{"x", "hh\xC3\xA9rest", whole, "last"}));
}

TEST(TailLines, BlankLinesUseNoPlaces) {
  TempRoot root;
  const auto file = root.write("f.jsonl", "a\nb\nc\n" + std::string(3000, '\n') + "   \n\t\n");
  EXPECT_EQ(tail_lines(file, 2), (Lines{"b", "c"}));
}

TEST(TailLines, ReadsOnlyTheWindow) {
  TempRoot root;
  // Bytes before the window that are not valid UTF-8 or hold huge lines
  // play no part.
  std::string head(100000, '\xFF');
  const auto file = root.write("f.jsonl", head + "\n" + std::string(8192, 'x') + "\nnew\n");
  EXPECT_EQ(tail_lines(file, 1), Lines{"new"});
  // The window of 3 lines starts among the invalid bytes: that piece is
  // skipped and the long line, the first valid one, is dropped.
  EXPECT_EQ(tail_lines(file, 3), Lines{"new"});
  EXPECT_EQ(tail_lines(file, 30), (Lines{std::string(8192, 'x'), "new"}));
}

TEST(TailLines, MissingEmptyDirectoryAndFifoGiveNothing) {
  TempRoot root;
  root.write("empty.jsonl", "");
  std::filesystem::create_directories(root.path() / "dir.jsonl");
  ASSERT_EQ(mkfifo((root.path() / "fifo.jsonl").c_str(), 0600), 0);
  for (const char* name : {"missing.jsonl", "empty.jsonl", "dir.jsonl", "fifo.jsonl"}) {
    EXPECT_EQ(tail_lines(root.path() / name, 10), Lines{}) << name;
    EXPECT_EQ(count_lines(root.path() / name), 0u) << name;
    expect_same_as_both_counts(root.path() / name);
    const auto alerts = count_alert_lines(root.path() / name, 0);
    if (std::string_view(name) == "empty.jsonl") {
      ASSERT_TRUE(alerts.ok());
      EXPECT_EQ(*alerts, 0u);
    } else {
      EXPECT_FALSE(alerts.ok()) << name;
    }
  }
}

TEST(TailLines, FifoWithAWriterDoesNotBlock) {
  TempRoot root;
  const auto fifo = root.path() / "fifo.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer_side = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // keeps a writer open
  ASSERT_GE(writer_side, 0);
  ASSERT_EQ(write(writer_side, "{}\n", 3), 3);
  EXPECT_EQ(tail_lines(fifo, 10), Lines{});
  EXPECT_EQ(count_lines(fifo), 0u);
  EXPECT_FALSE(count_alert_lines(fifo, 0).ok());
  close(writer_side);
}

TEST(TailLines, HugeCountDoesNotOverflowTheWindow) {
  TempRoot root;
  const auto file = root.write("f.jsonl", "a\nb\n");
  EXPECT_EQ(tail_lines(file, UINT64_MAX), (Lines{"a", "b"}));
  EXPECT_EQ(tail_lines(file, UINT64_MAX / 4096 + 1), (Lines{"a", "b"}));
}

TEST(TailLines, SingleLineLargerThanTheWindow) {
  TempRoot root;
  // 12 MB on one line: every window of 2000 lines lies inside it, and the
  // cut piece read is dropped.
  const auto file = root.write("f.jsonl", "{\"a\":\"" + std::string(12 << 20, 'z') + "\"}");
  EXPECT_EQ(tail_lines(file, 2000), Lines{});
  EXPECT_EQ(count_lines(file), 1u);
  const auto counted = count_alert_lines(file, 0);
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(*counted, 0u);
}

TEST(TailLines, DroppedLineFarBehindTheEnd) {
  TempRoot root;
  // 2 MB of lines that are not UTF-8, then 50 records: the window of 300
  // lines starts among the bad lines, so the first record is the dropped one.
  std::string content;
  while (content.size() < (2u << 20)) content += std::string(999, '\xFF') + "\n";
  for (int i = 0; i < 50; ++i) content += "{\"n\":" + std::to_string(i) + "}\n";
  const auto file = root.write("f.jsonl", content);
  const auto lines = tail_lines(file, 300);
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines.front(), "{\"n\":1}");
  EXPECT_EQ(lines.back(), "{\"n\":49}");
}

TEST(TailLines, SameAsTheWholeWindow) {
  TempRoot root;
  // Lines of many lengths (some longer than 4096 bytes), blank lines and
  // lines that are not UTF-8: the lines read from the end of the file match
  // those of the whole window for every count.
  std::string content;
  for (uint32_t i = 0; content.size() < (6u << 20); ++i) {
    const uint32_t h = i * 2654435761u;
    if (h % 17 == 0) {
      content += "  \n";
    } else if (h % 29 == 0) {
      content += "bad \xC3\n";
    } else {
      content += std::to_string(i) + std::string(h % 97 == 0 ? 9000 : h % 700, 'x') + "\n";
    }
  }
  const auto file = root.write("f.jsonl", content);
  for (uint64_t n : {1, 2, 63, 64, 65, 200, 700, 1500, 2000}) {
    const uint64_t window = std::min<uint64_t>(n * 4096, content.size());
    const auto expected =
        window_lines(std::string_view(content).substr(content.size() - window), window < content.size(), n);
    EXPECT_EQ(tail_lines(file, n), expected) << n;
  }
}

TEST(CountLines, Quartet) {
  TempRoot root;
  struct Case {
    std::string content;
    uint64_t lines;
  } cases[] = {
      {"a\nb", 2},
      {"a\n", 1},
      {"\n\n", 2},
      {"", 0},
      {std::string("\xFF\xFE\n \n\0\n", 7), 3},
      {std::string(300000, '\n'), 300000},
  };
  for (const auto& c : cases) EXPECT_EQ(count_lines(root.write("f", c.content)), c.lines) << c.content.size();
}

// A large file is counted in two halves at once: line feeds on either side
// of the middle, on it, and a last line without one; a limit that ends
// inside a line counts that line.
TEST(CountLines, LargeFileInTwoHalvesAndWithALimit) {
  TempRoot root;
  const uint64_t size = 96 << 20, middle = size / 2;
  const auto file = root.write("f", "first\n");
  std::filesystem::resize_file(file, size);  // zeros: no line feeds
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    for (uint64_t at : {middle - 1, middle, middle + 1, size - 2}) {
      out.seekp(static_cast<std::streamoff>(at));
      out.put('\n');
    }
  }
  EXPECT_EQ(count_lines(file), 6u);
  EXPECT_EQ(count_lines(file, middle), 2u);
  EXPECT_EQ(count_lines(file, middle + 1), 3u);
  EXPECT_EQ(count_lines(file, middle + 100), 5u);
  EXPECT_EQ(count_lines(file, size - 1), 5u);
}

// A large file is scanned in two stretches cut where a line starts: alert
// lines on either side of the middle, one across it, a line that is not
// UTF-8 after it, and limits around the cut.
TEST(CountLinesAndAlerts, LargeFileCutWhereALineStarts) {
  TempRoot root;
  const uint64_t size = 96 << 20, middle = size / 2;
  const std::string alert = "{\"level\":\"error\"}\n";
  const auto file = root.write("logs.jsonl", alert);
  std::filesystem::resize_file(file, size);  // zeros: one long line
  const auto put = [&](uint64_t at, std::string_view bytes) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  put(middle - 4096, "\n" + alert);  // before the middle
  put(middle - 5, "\n" + alert);     // across it: the cut follows this line
  put(middle + 4096, alert);         // after it, at the end of a line of zeros
  put(size - alert.size(), alert);
  const auto both = count_lines_and_alerts(file);
  EXPECT_EQ(both.lines, 7u);
  ASSERT_TRUE(both.alerts.ok()) << both.alerts.error();
  EXPECT_EQ(*both.alerts, 5u);  // two of the lines hold only zeros
  expect_same_as_both_counts(file);
  for (const uint64_t limit : {middle, middle + 30, size - 1}) {
    const auto limited = count_lines_and_alerts(file, limit);
    EXPECT_EQ(limited.lines, count_lines(file, limit)) << limit;
    EXPECT_FALSE(limited.stamp) << limit;
  }

  put(middle + 8192, "\xff");  // after the cut: the alert count fails, the lines still count
  const auto broken = count_lines_and_alerts(file);
  EXPECT_EQ(broken.lines, 7u);
  EXPECT_FALSE(broken.alerts.ok());
  expect_same_as_both_counts(file);
}

TEST(CountAlertLines, MarkersCaseSpacingAndKinds) {
  TempRoot root;
  const auto file = root.write("logs.jsonl",
                               "{\"LEVEL\":\"warning\"}\n"  // capitals in the name: counts
                               "{\"level\":\"ERROR\"}\n"    // capitals in the value: counts
                               "{\"level\": \"error\"}\n"   // a blank after the colon
                               "{\"priority\":\"5\"}\n"     // priority 5 is no alert
                               "{\"priority\":3}\n"         // a JSON number
                               "{\"priority\":\"0\",\"level\":\"critical\"}\n"  // two markers: once
                               "{\"level\":\"info\"}\n"
                               "{\"priority\":\"4\"}");  // last line without line feed
  const auto counted = count_alert_lines(file, 0);
  ASSERT_TRUE(counted.ok()) << counted.error();
  EXPECT_EQ(*counted, 4u);
  expect_same_as_both_counts(file);
}

TEST(CountAlertLines, OffsetsAndInvalidText) {
  TempRoot root;
  const std::string first = "{\"level\":\"error\"}\n";
  const auto file = root.write("logs.jsonl", first + "{\"priority\":\"1\"}\n");
  struct Case {
    uint64_t offset;
    uint64_t count;
  } cases[] = {{0, 2}, {first.size(), 1}, {first.size() - 3, 1}, {4, 1}, {1000, 0}, {UINT64_MAX, 0}};
  for (const auto& c : cases) {
    const auto counted = count_alert_lines(file, c.offset);
    if (c.offset == UINT64_MAX) {
      EXPECT_FALSE(counted.ok());  // the file cannot be positioned there
      continue;
    }
    ASSERT_TRUE(counted.ok()) << c.offset;
    EXPECT_EQ(*counted, c.count) << c.offset;
  }
  // A line that is not UTF-8 fails the whole count, wherever it stands.
  const auto bad = root.write("bad.jsonl", first + "{\"x\":\"\xFF\"}\n" + first);
  EXPECT_FALSE(count_alert_lines(bad, 0).ok());
  expect_same_as_both_counts(bad);
  const std::string bad_line = "{\"x\":\"\xFF\"}\n";
  const auto after_bad = count_alert_lines(bad, first.size() + bad_line.size());
  ASSERT_TRUE(after_bad.ok());
  EXPECT_EQ(*after_bad, 1u);
  const auto cut = root.write("cut.jsonl", first + "\xC3");
  EXPECT_FALSE(count_alert_lines(cut, 0).ok());
  expect_same_as_both_counts(cut);
}

// Markers, line ends and multi-byte characters at every position around the
// boundaries of the pieces the file is read in.
TEST(CountAlertLines, PieceBoundaries) {
  TempRoot root;
  const std::string marker = "{\"Level\":\"Critical\"}";
  for (size_t piece : {size_t{256} << 10, size_t{512} << 10}) {
    for (size_t shift = 0; shift < 40; ++shift) {
      // A filler line of multi-byte characters ends near the boundary, the
      // marker line follows it, then a long counted line spans the next
      // boundary and a last alert line comes after it.
      const size_t filler_bytes = piece - 30 + shift;
      std::string filler = "x";
      while (filler.size() + 2 < filler_bytes) filler += "\xC3\xA9";
      filler.resize(filler_bytes - 1, 'y');
      const std::string content = filler + "\n" + marker + "\n" + "{\"priority\":\"2\"," +
                                  std::string(piece, 'p') + "\"level\":\"error\"}\n{\"priority\":\"0\"}\n";
      const auto file = root.write("logs.jsonl", content);
      const auto counted = count_alert_lines(file, 0);
      ASSERT_TRUE(counted.ok()) << piece << " " << shift << " " << counted.error();
      EXPECT_EQ(*counted, 3u) << piece << " " << shift;
      EXPECT_EQ(count_lines(file), 4u);
      expect_same_as_both_counts(file);
    }
  }
}

}  // namespace
}  // namespace quorel
