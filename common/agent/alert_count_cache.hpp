#pragma once
// The dashboard's incremental count of alert lines in logs.jsonl: for each
// path, the file size before the last count and the count up to then, so
// that each poll reads only what was appended since.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/agent/data_file.hpp"
#include "common/core/result.hpp"

namespace quorel {

class AlertCountCache {
 public:
  // Counts the alert lines of a file from a byte offset to its end.
  using Counter = std::function<Result<uint64_t>(const std::filesystem::path&, uint64_t)>;

  AlertCountCache();  // counts with count_alert_lines
  explicit AlertCountCache(Counter counter) : counter_(std::move(counter)) {}

  // The alert count of a whole file, made beforehand while the file was in
  // the state of `stamp`.
  struct WholeCount {
    FileStamp stamp;
    Result<uint64_t> alerts;
  };

  // The alert lines of the file now: the stored count plus those of what
  // was appended since; a file that shrank is counted again from its start,
  // a missing or empty one gives 0. A failed count adds 0, and its size is
  // stored all the same. A count from the start is taken from `whole` when
  // the file is still in the state it was counted in.
  uint64_t count(const std::filesystem::path& logs_file, const WholeCount* whole = nullptr);

  // True when the next count of the file would read it from its start, as
  // far as can be told now: the dashboard then counts its lines and its
  // alert lines in one reading.
  bool counts_from_start(const std::filesystem::path& logs_file);

 private:
  struct Entry {
    uint64_t size = 0;
    uint64_t count = 0;
  };

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  // Set when a count was interrupted while it held the lock: from then on
  // every count reads the whole file and nothing is stored.
  bool unusable_ = false;
  Counter counter_;
};

// The one cache of the process, created empty on first use.
AlertCountCache& process_alert_count_cache();

}  // namespace quorel
