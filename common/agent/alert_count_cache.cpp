/*
 * Keeps a running alert count per path, so that a poll reads a growing file from its last known
 * size. The stored entries and the unusable flag are shared under one mutex, which is held during
 * the count itself.
 */
#include "common/agent/alert_count_cache.hpp"

#include "common/agent/data_file.hpp"
#include "common/agent/line_readers.hpp"

namespace quorel {

AlertCountCache::AlertCountCache() : counter_(count_alert_lines) {}

uint64_t AlertCountCache::count(const std::filesystem::path& logs_file, const WholeCount* whole) {
  const auto stamp = file_stamp_of(logs_file);
  const uint64_t size = stamp ? stamp->size : 0;
  const auto count_from = [&](uint64_t offset) -> Result<uint64_t> {
    // A count made beforehand covers the whole file, so it can replace only a read from offset 0,
    // and only while the stamps are equal.
    if (offset == 0 && whole != nullptr && stamp && *stamp == whole->stamp) return whole->alerts;
    return counter_(logs_file, offset);
  };
  const std::lock_guard lock(mutex_);
  if (unusable_) {
    const auto counted = count_from(0);
    return counted ? *counted : 0;
  }
  try {
    Entry& entry = entries_[logs_file.string()];
    if (size == 0) {
      entry = Entry{};
      return 0;
    }
    // With 1000 bytes and 7 alerts stored, a size of 1500 reads from byte 1000 and adds to 7; a
    // size of 400 starts again from zero.
    const Entry before = size < entry.size ? Entry{} : entry;  // truncated or replaced
    const auto added = count_from(before.size);
    entry = Entry{size, before.count + (added ? *added : 0)};
    return entry.count;
  } catch (...) {
    unusable_ = true;
    throw;
  }
}

bool AlertCountCache::counts_from_start(const std::filesystem::path& logs_file) {
  const uint64_t size = file_size_of(logs_file).value_or(0);
  const std::lock_guard lock(mutex_);
  if (unusable_) return true;
  const auto it = entries_.find(logs_file.string());
  return it == entries_.end() || it->second.size == 0 || size < it->second.size;
}

AlertCountCache& process_alert_count_cache() {
  static AlertCountCache cache;
  return cache;
}

}  // namespace quorel
