#pragma once
// A strict single-pass reader of one logs.jsonl line: it checks that the
// line is exactly one JSON value (white space aside, nesting within the
// readers' limit) and takes the log event's members from the top level of
// that value on the way, without building the value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

// The members of a log event as the line gives them. A member given twice
// counts with its last value, whatever its kind; a member of another kind
// keeps its default.
struct LogLineFields {
  std::string timestamp, log_name, provider_name, machine_name;  // JSON strings
  uint64_t event_id = 0;                                         // non-negative JSON integers
  uint64_t level = 0;
  std::optional<uint64_t> record_id;
};

// Nothing when the line is not one JSON value: invalid syntax, escapes or
// numbers (a number too large for a double included), anything but JSON
// white space after the value, or arrays and objects nested more than 127
// deep. A value that is not an object gives the defaults.
std::optional<LogLineFields> read_log_line(std::string_view line);

}  // namespace quorel
