/*
 * Collects host and agent facts into one DiagnosticFacts value and hands it to the report
 * formatter. The helpers turn a failed read into "?", nothing, zero or an empty list, so one
 * missing source leaves the other facts intact. Agent text goes through the regular-file reader,
 * while the release files use the plain one.
 */
#include "common/agent/diagnostic_sources.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "common/config/sender_config.hpp"
#include "common/host/machine_identity.hpp"
#include "common/host/read_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// A regular file's whole text; nothing when it cannot be read or is not
// UTF-8. Only regular files are read, so that a FIFO or a device put among
// the agent's files can neither hold the window nor fill the memory.
std::optional<std::string> read_regular_text(const std::filesystem::path& file) {
  // The limit is the largest size a string can have, so in practice file length is not capped
  // here.
  auto text = read_regular_file(file, std::string().max_size());
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// A system file's text, UTF-8 checked; nothing when it cannot be read.
std::optional<std::string> read_text(const std::filesystem::path& file) {
  auto bytes = read_whole_file(file);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The distribution value from os-release, else from lsb-release, else "?".
std::string release_value(const std::optional<std::string>& os_release, std::string_view os_key,
                          const std::optional<std::string>& lsb_release, std::string_view lsb_key) {
  if (os_release) {
    // A key missing from os-release falls through to lsb-release even though os-release was read.
    // Each field falls back separately: with NAME= but no VERSION_ID=, the name comes from
    // os-release and the version from DISTRIB_RELEASE=.
    if (auto v = release_file_value(*os_release, os_key)) return *v;
  }
  if (lsb_release) {
    if (auto v = release_file_value(*lsb_release, lsb_key)) return *v;
  }
  return "?";
}

std::string kernel_release_field() {
  struct utsname names {};
  if (uname(&names) != 0) return "?";
  // The whole fixed-size array is passed, terminator and trailing zeros included, so the
  // conversion must drop them.
  return latin1_without_zeros({names.release, sizeof names.release});
}

// A variable set to the empty string comes back as empty text, not as nothing; user_name then
// stops at it.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string user_name() {
  if (auto v = environment_text("USERNAME")) return *v;
  if (auto v = environment_text("USER")) return *v;
  return "?";
}

// Counts direct children of every kind: two files and a subdirectory holding ten more give 3. An
// error midway keeps the count so far.
uint64_t count_entries(const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  uint64_t n = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

}  // namespace

std::vector<DatedEntry> dated_dir_entries(const std::filesystem::path& directory) {
  std::vector<DatedEntry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    struct stat st {};
    // lstat also dates a dangling link; an entry deleted since it was listed is skipped.
    if (lstat(it->path().c_str(), &st) != 0) continue;
    entries.push_back(
        {it->path(), static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)});
  }
  return entries;
}

std::string journal_text(const std::filesystem::path& logs_dir) {
  auto entries = dated_dir_entries(logs_dir);
  sort_newest_first(entries);
  JournalText journal;
  for (const auto& entry : entries) {
    // Asked before the file is opened, so entries skipped below have passed through it too, and
    // nothing is read after it refuses.
    if (!journal.take_next()) break;
    const auto text = read_regular_text(entry.path);
    if (!text) continue;
    // Must be a copy: filename() returns a temporary path, and the view passed below points into
    // this string.
    const auto name = entry.path.filename().native();
    journal.append_file(is_valid_utf8(name) ? std::string_view(name) : std::string_view("?"), *text);
  }
  return journal.text();
}

DiagnosticFacts gather_diagnostic_facts(const HostPaths& paths) {
  DiagnosticFacts f;
  const auto os_release = read_text(paths.os_release);
  const auto lsb_release = read_text(paths.lsb_release);
  f.system_name = release_value(os_release, "NAME=", lsb_release, "DISTRIB_ID=");
  f.system_version = release_value(os_release, "VERSION_ID=", lsb_release, "DISTRIB_RELEASE=");
  f.kernel = kernel_release_field();
  f.user = user_name();
  const auto identity = machine_identity(paths, "");
  f.hostname = identity.hostname;
  f.system_uuid = identity.system_uuid;
  f.primary_mac = identity.primary_mac;
  f.platform = platform_name(paths);
  const auto sender = read_sender_config(paths);
  // Only whether a key exists enters the facts, never the key; an unreadable configuration counts
  // as no key.
  f.api_key_present = sender && !sender->api_key.empty();
  const auto& base = paths.program_dir;
  f.sender_status_text = read_regular_text(base / "data" / "sender_status.json");
  f.sigma_entries = count_entries(base / "rules" / "sigma");
  f.yara_entries = count_entries(base / "rules" / "yara");
  f.journal = journal_text(base / "logs");
  return f;
}

std::string collecter_diagnostic(const HostPaths& paths) {
  return format_diagnostic_report(gather_diagnostic_facts(paths));
}

}  // namespace quorel
