// The incremental alert count across calls, on real files.
#include "common/agent/alert_count_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "common/agent/line_readers.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;

const std::string kAlert = "{\"level\":\"error\",\"msg\":\"a\"}\n";
const std::string kQuiet = "{\"level\":\"info\",\"msg\":\"ab\"}\n";  // same length as kAlert

void append(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

TEST(AlertCountCache, UnchangedFileIsNotReadAgain) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert + kQuiet + kAlert);
  AlertCountCache cache;
  EXPECT_EQ(cache.count(logs), 2u);
  // Same size, every line an alert now: the second count reads nothing of
  // what was there, so it still answers 2.
  root.write(logs, kAlert + kAlert + kAlert);
  EXPECT_EQ(cache.count(logs), 2u);
  // Only what is appended is read.
  append(logs, kAlert + kQuiet);
  EXPECT_EQ(cache.count(logs), 3u);
}

TEST(AlertCountCache, OffsetsAskedOfTheCounter) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert);
  std::vector<uint64_t> offsets;
  AlertCountCache cache([&](const std::filesystem::path& path, uint64_t offset) {
    offsets.push_back(offset);
    return count_alert_lines(path, offset);
  });
  EXPECT_EQ(cache.count(logs), 1u);
  EXPECT_EQ(cache.count(logs), 1u);
  append(logs, kAlert);
  EXPECT_EQ(cache.count(logs), 2u);
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, kAlert.size(), kAlert.size()}));
}

TEST(AlertCountCache, TruncatedFileCountsAgainFromItsStart) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert + kAlert + kAlert + kQuiet);
  AlertCountCache cache;
  EXPECT_EQ(cache.count(logs), 3u);
  root.write(logs, kQuiet + kAlert);
  EXPECT_EQ(cache.count(logs), 1u);
  append(logs, kAlert);
  EXPECT_EQ(cache.count(logs), 2u);
}

TEST(AlertCountCache, RemovedFileGivesZeroThenCountsAfresh) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert);
  AlertCountCache cache;
  EXPECT_EQ(cache.count(logs), 1u);
  std::filesystem::remove(logs);
  EXPECT_EQ(cache.count(logs), 0u);
  // Back, larger than before: counted from offset 0, not from the old size.
  root.write(logs, kAlert + kAlert + kAlert);
  EXPECT_EQ(cache.count(logs), 3u);
  root.write(logs, "");
  EXPECT_EQ(cache.count(logs), 0u);
}

TEST(AlertCountCache, FailedStretchIsNeverCounted) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert);
  AlertCountCache cache;
  EXPECT_EQ(cache.count(logs), 1u);
  append(logs, kAlert + "{\"bad\":\"\xFF\"}\n");
  EXPECT_EQ(cache.count(logs), 1u);  // the count fails: adds 0, its size is stored
  append(logs, kAlert);
  EXPECT_EQ(cache.count(logs), 2u);
}

TEST(AlertCountCache, EachPathHasItsOwnEntry) {
  TempRoot root;
  const auto a = root.write("a/logs.jsonl", kAlert);
  const auto b = root.write("b/logs.jsonl", kAlert + kAlert);
  AlertCountCache cache;
  EXPECT_EQ(cache.count(a), 1u);
  EXPECT_EQ(cache.count(b), 2u);
  append(a, kAlert);
  EXPECT_EQ(cache.count(a), 2u);
  EXPECT_EQ(cache.count(b), 2u);
}

TEST(AlertCountCache, InterruptedCountLeavesTheCacheUnusable) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert + kAlert);
  std::vector<uint64_t> offsets;
  bool throw_next = false;
  AlertCountCache cache([&](const std::filesystem::path& path, uint64_t offset) -> Result<uint64_t> {
    offsets.push_back(offset);
    if (std::exchange(throw_next, false)) throw std::runtime_error("interrupted");
    return count_alert_lines(path, offset);
  });
  EXPECT_EQ(cache.count(logs), 2u);
  append(logs, kAlert);
  throw_next = true;
  EXPECT_THROW(cache.count(logs), std::runtime_error);
  // From now on the whole file is counted each time and nothing is stored.
  EXPECT_EQ(cache.count(logs), 3u);
  EXPECT_EQ(cache.count(logs), 3u);
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 2 * kAlert.size(), 0, 0}));
}

TEST(AlertCountCache, WholeCountMadeBeforehand) {
  TempRoot root;
  const auto logs = root.write("data/logs.jsonl", kAlert + kQuiet);
  std::vector<uint64_t> offsets;
  AlertCountCache cache([&](const std::filesystem::path& path, uint64_t offset) {
    offsets.push_back(offset);
    return count_alert_lines(path, offset);
  });
  EXPECT_TRUE(cache.counts_from_start(logs));
  // A count of the file in its present state is taken as it is.
  const auto both = count_lines_and_alerts(logs);
  ASSERT_TRUE(both.stamp.has_value());
  const AlertCountCache::WholeCount whole{*both.stamp, uint64_t{7}};
  EXPECT_EQ(cache.count(logs, &whole), 7u);
  EXPECT_EQ(offsets, std::vector<uint64_t>{});
  EXPECT_FALSE(cache.counts_from_start(logs));
  // Once stored, counting goes on from the stored size: a whole count is
  // not used.
  append(logs, kAlert);
  EXPECT_EQ(cache.count(logs, &whole), 8u);
  EXPECT_EQ(offsets, std::vector<uint64_t>{2 * kAlert.size()});
  // Truncated: the count starts again, but the file is not in the state of
  // the whole count, which is left aside.
  root.write(logs, kAlert);
  EXPECT_TRUE(cache.counts_from_start(logs));
  EXPECT_EQ(cache.count(logs, &whole), 1u);
  EXPECT_EQ(offsets, (std::vector<uint64_t>{2 * kAlert.size(), 0}));
}

}  // namespace
}  // namespace quorel
