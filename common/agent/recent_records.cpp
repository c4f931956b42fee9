#include "common/agent/recent_records.hpp"

#include "common/agent/json_nesting.hpp"
#include "common/agent/line_readers.hpp"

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

// The members of a log event, read straight from the parser's events: only
// the top-level members of a top-level object count, and a member given
// twice counts with its last value, whatever its kind.
class LogFields final : public nlohmann::json_sax<Json> {
 public:
  std::string timestamp, log_name, provider_name, machine_name;
  uint64_t event_id = 0;
  uint64_t level = 0;
  std::optional<uint64_t> record_id;

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(nullptr, &value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(&value); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) current_ = field_of(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Field { none, timestamp, log_name, event_id, provider_name, level, machine_name, record_id };

  static Field field_of(const std::string& name) {
    static constexpr std::pair<std::string_view, Field> kFields[] = {
        {"timestamp", Field::timestamp}, {"log_name", Field::log_name},
        {"event_id", Field::event_id},   {"provider_name", Field::provider_name},
        {"level", Field::level},         {"machine_name", Field::machine_name},
        {"record_id", Field::record_id},
    };
    for (const auto& [key, field] : kFields) {
      if (name == key) return field;
    }
    return Field::none;
  }

  // A value of the current top-level member: a string, a non-negative
  // integer, or anything else (both pointers null), which gives the default.
  bool scalar(std::string* text, const uint64_t* number = nullptr) {
    if (depth_ != 1 || !root_is_object_) return true;
    switch (current_) {
      case Field::timestamp:
        assign(timestamp, text);
        break;
      case Field::log_name:
        assign(log_name, text);
        break;
      case Field::provider_name:
        assign(provider_name, text);
        break;
      case Field::machine_name:
        assign(machine_name, text);
        break;
      case Field::event_id:
        event_id = number ? *number : 0;
        break;
      case Field::level:
        level = number ? *number : 0;
        break;
      case Field::record_id:
        record_id = number ? std::optional<uint64_t>(*number) : std::nullopt;
        break;
      case Field::none:
        break;
    }
    return true;
  }
  static void assign(std::string& field, std::string* text) {
    if (text != nullptr) {
      field = std::move(*text);
    } else {
      field.clear();
    }
  }
  bool open(bool object) {
    if (depth_ == 0) root_is_object_ = object;
    scalar(nullptr);  // an array or object as a member's value gives its default
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  size_t depth_ = 0;
  bool root_is_object_ = false;
  Field current_ = Field::none;
};

}  // namespace

std::optional<Json> threat_entry(std::string_view line) {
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
  if (!json_nesting_within(line)) return std::nullopt;
  LogFields fields;
  if (!Json::sax_parse(line.begin(), line.end(), &fields)) return std::nullopt;
  Json entry = Json::object();
  entry["timestamp"] = std::move(fields.timestamp);
  entry["log_name"] = std::move(fields.log_name);
  entry["event_id"] = static_cast<uint32_t>(fields.event_id);
  entry["provider_name"] = std::move(fields.provider_name);
  entry["level"] = static_cast<uint8_t>(fields.level);
  entry["machine_name"] = std::move(fields.machine_name);
  entry["record_id"] = fields.record_id ? Json(*fields.record_id) : Json(nullptr);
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
