#include "common/agent/recent_records.hpp"

#include "common/agent/byte_scan.hpp"
#include "common/agent/json_nesting.hpp"
#include "common/agent/line_readers.hpp"
#include "common/agent/log_line.hpp"

namespace quorel {
namespace {

// The top-level member of that exact name when it is a string.
const Json* string_member(const Json& record, const char* name) {
  const auto it = record.find(name);  // end() for anything but an object
  return it != record.end() && it->is_string() ? &*it : nullptr;
}

Json text_member(const Json& record, const char* name) {
  const Json* text = string_member(record, name);
  return text != nullptr ? *text : Json("");
}

}  // namespace

std::optional<Json> threat_entry(std::string_view line) {
  // The parser takes a NUL byte for the end of its input and skips a
  // leading byte order mark; neither may stand in one JSON value.
  if (line.find('\0') != std::string_view::npos || line.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!json_nesting_within(line)) return std::nullopt;
  Json record = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded()) return std::nullopt;
  Json entry = Json::object();
  entry["timestamp"] = text_member(record, "@timestamp");
  entry["rule_name"] = text_member(record, "rule.name");
  entry["severity"] = text_member(record, "rule.severity");
  entry["engine"] = text_member(record, "rule.engine");
  entry["category"] = text_member(record, "event.category");
  const Json* process = string_member(record, "process.executable");
  entry["process"] = process != nullptr ? *process : Json(nullptr);
  entry["details"] = to_pretty(record);
  return entry;
}

std::optional<Json> log_entry(std::string_view line) {
  if (!is_whole_utf8(line)) return std::nullopt;
  auto fields = read_log_line(line);
  if (!fields) return std::nullopt;
  Json entry = Json::object();
  entry["timestamp"] = std::move(fields->timestamp);
  entry["log_name"] = std::move(fields->log_name);
  entry["event_id"] = static_cast<uint32_t>(fields->event_id);
  entry["provider_name"] = std::move(fields->provider_name);
  entry["level"] = static_cast<uint8_t>(fields->level);
  entry["machine_name"] = std::move(fields->machine_name);
  entry["record_id"] = fields->record_id ? Json(*fields->record_id) : Json(nullptr);
  return entry;
}

namespace {

template <class Build>
Json newest_first(const std::vector<std::string>& lines, Build build) {
  Json answer = Json::array();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (auto entry = build(*it)) answer.push_back(std::move(*entry));
  }
  return answer;
}

}  // namespace

Json threat_entries(const std::vector<std::string>& lines) { return newest_first(lines, threat_entry); }
Json log_entries(const std::vector<std::string>& lines) { return newest_first(lines, log_entry); }

Json recent_threats(const std::filesystem::path& threats_file, uint64_t count) {
  return threat_entries(tail_lines(threats_file, count));
}

Json recent_logs(const std::filesystem::path& logs_file, uint64_t count) {
  return log_entries(tail_lines(logs_file, count));
}

}  // namespace quorel
