#pragma once
// The sender service's record of its last uploads, rule synchronisation and
// update check (`sender_status.json` in the agent's data directory), read
// strictly and all-or-nothing, and written back in a fixed member order.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/json.hpp"
#include "common/core/result.hpp"

namespace quorel {

struct SendResult {
  std::string timestamp;
  bool success = false;
  uint64_t count = 0;
  std::string endpoint;
  std::string message;
};

struct SyncStatus {
  std::string timestamp;
  bool success = false;
  uint64_t sigma_count = 0;
  uint64_t yara_count = 0;
  std::string message;
};

struct UpdateCheckStatus {
  std::string timestamp;
  bool update_available = false;
  std::string current_version;
  std::string latest_version;
};

// Seven members, each absent or a whole record; texts are kept as read.
struct SenderStatus {
  std::optional<SendResult> last_logs_send;
  std::optional<SendResult> last_threats_send;
  std::optional<SyncStatus> last_rules_sync;
  std::optional<UpdateCheckStatus> last_update_check;
  std::optional<SendResult> last_quarantine_send;
  std::optional<SendResult> last_patches_send;
  std::optional<SendResult> last_zero_trust_send;
};

// The status held by the file. Never fails: when the path names nothing or
// no regular file, cannot be read, or does not hold exactly one valid status
// (text not UTF-8, a value of the wrong kind, a record member missing, a
// listed member repeated, anything but white space after the value), every
// member is absent. Unknown members are skipped.
// Memory stays bounded whatever the file holds: white space before the value
// is dropped as it is read, the value and what follows it are gathered up to
// kMaxSenderStatusDocument bytes and one read more (a real status takes a
// few hundred), and past that only white space may follow, checked as it
// streams by. A value longer than the bound counts as unreadable.
inline constexpr std::size_t kMaxSenderStatusDocument = 4u << 20;
SenderStatus load_sender_status(const std::filesystem::path& file);

// The status as a JSON object: all seven members in their order, an absent
// one null, each record with its members in their order.
Json sender_status_json(const SenderStatus& status);
// Without any white space: the answer of get_sender_status.
std::string sender_status_compact(const SenderStatus& status);
// Two blanks per level, no line feed after the closing brace: the file form.
std::string sender_status_pretty(const SenderStatus& status);

// Writes the status in the file form by an ordinary write, replacing the
// file; the system's error text on failure.
Result<void> write_sender_status(const std::filesystem::path& file, const SenderStatus& status);

// After a rules synchronisation: loads the file, replaces its
// `last_rules_sync` with `sync` (the six other members stay as loaded) and
// writes it back in the file form. The caller may ignore the failure.
Result<void> record_rules_sync(const std::filesystem::path& file, const SyncStatus& sync);

}  // namespace quorel
