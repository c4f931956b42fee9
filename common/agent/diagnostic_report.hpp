#pragma once
// The diagnostic report's text, built from facts already gathered: the
// machine, the agent, its last transmissions, its installed rules and the
// end of its newest log files. Pure: nothing here reads the host.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

struct DiagnosticFacts {
  std::string system_name = "?";
  std::string system_version = "?";
  std::string kernel = "?";
  std::string user = "?";
  std::string hostname = "unknown";
  std::string system_uuid = "unknown";
  std::string primary_mac = "unknown";
  std::string platform;
  bool api_key_present = false;
  // The status file's text; nothing when it could not be read.
  std::optional<std::string> sender_status_text;
  uint64_t sigma_entries = 0;
  uint64_t yara_entries = 0;
  // The journal text (see JournalText).
  std::string journal;
};

// The whole report, every line ended by a line feed.
std::string format_diagnostic_report(const DiagnosticFacts& facts);

// The value of the first line of a release file (os-release, lsb-release)
// that begins with `key_with_equals` (as "NAME="): the rest of the line with
// every double quote removed. Lines are not trimmed. Nothing when no line
// begins so.
std::optional<std::string> release_file_value(std::string_view text, std::string_view key_with_equals);

// Bytes read as ISO 8859-1, each byte one character, zero bytes dropped.
std::string latin1_without_zeros(std::string_view bytes);

// The ends of the newest log files, bounded: at most 5 files examined, at
// most the last 150 lines of each, and no line added once the text holds
// 40,000 bytes.
class JournalText {
 public:
  static constexpr size_t kMaxFiles = 5;
  static constexpr size_t kLinesPerFile = 150;
  static constexpr size_t kMaxBytes = 40000;

  // Asked before each entry: false when the walk must stop. When true, the
  // entry counts as examined, whether or not it can then be read.
  bool take_next();

  // Appends a file's header ("--- name (n lignes au total) ---") and its
  // last lines. `text` is the file's whole content.
  void append_file(std::string_view name, std::string_view text);

  bool full() const { return text_.size() >= kMaxBytes; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  size_t examined_ = 0;
};

// A directory entry with its own modification time.
struct DatedEntry {
  std::filesystem::path path;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
};

// Newest first; entries of the same time keep their order.
void sort_newest_first(std::vector<DatedEntry>& entries);

}  // namespace quorel
