#include "common/agent/recent_records.hpp"

#include <charconv>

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

namespace {

// Appends the text as a JSON string, escaped as the JSON library writes
// it: the quote, the backslash and the control characters (\b \t \n \f
// \r by name, the others as \u00xx); every other byte as it is.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // start of the bytes not written yet
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

void append_number(std::string& out, uint64_t n) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// Appends the entry of one log line; false, appending nothing, when the
// line gives none.
bool append_log_entry(std::string& out, std::string_view line) {
  if (!is_whole_utf8(line)) return false;
  const auto fields = read_log_line(line);
  if (!fields) return false;
  out += "{\"timestamp\":";
  append_json_string(out, fields->timestamp);
  out += ",\"log_name\":";
  append_json_string(out, fields->log_name);
  out += ",\"event_id\":";
  append_number(out, static_cast<uint32_t>(fields->event_id));
  out += ",\"provider_name\":";
  append_json_string(out, fields->provider_name);
  out += ",\"level\":";
  append_number(out, static_cast<uint8_t>(fields->level));
  out += ",\"machine_name\":";
  append_json_string(out, fields->machine_name);
  out += ",\"record_id\":";
  if (fields->record_id) {
    append_number(out, *fields->record_id);
  } else {
    out += "null";
  }
  out += '}';
  return true;
}

}  // namespace

std::optional<std::string> log_entry(std::string_view line) {
  std::string out;
  if (!append_log_entry(out, line)) return std::nullopt;
  return out;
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

std::string log_entries(const std::vector<std::string>& lines) {
  std::string out;
  size_t bytes = 2;
  for (const auto& line : lines) bytes += line.size();
  out.reserve(bytes);  // an entry is shorter than its line but for a few escapes
  out += '[';
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const size_t before = out.size();
    if (before > 1) out += ',';
    if (!append_log_entry(out, *it)) out.resize(before);
  }
  out += ']';
  return out;
}

Json recent_threats(const std::filesystem::path& threats_file, uint64_t count) {
  return threat_entries(tail_lines(threats_file, count));
}

std::string recent_logs(const std::filesystem::path& logs_file, uint64_t count) {
  return log_entries(tail_lines(logs_file, count));
}

}  // namespace quorel
