#pragma once
// The editors' new texts, built line by line from the current configuration:
// a line goes out unchanged (as read, with its indentation and comment) or is
// replaced whole by a written line, and each is followed by one line feed.
// Pure functions: no file is read or written here.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/config_fields.hpp"
#include "common/core/json.hpp"
#include "common/core/result.hpp"

namespace quorel {

// A text value is written between double quotes without escaping, and a
// count as its digits: a text holding a double quote, a line break, a
// backslash or a control character other than the tab, and a count above
// 2^63 - 1, cannot be read back as it was (the agent's TOML reader refuses
// them or reads another value). Such a value is refused, naming the member.
Result<void> check_writable_value(std::string_view member, std::string_view value);
Result<void> check_writable_count(std::string_view member, uint64_t value);
Result<void> check_writable_fields(const ConfigFieldsInput& fields);

// Replaces each key line of the form's rows in its section. When
// admin_password is not empty, every [agent] admin_password_hash line gets
// its sha256_hex; when [agent] holds no such line, the line is added under
// the first [agent] header, or in a new [agent] section at the end, so that
// a new password is never dropped. Where that line would make the file one
// that a TOML reader refuses (the agent table opened another way, the key
// written quoted), the new password is refused instead.
Result<std::string> rewrite_config_fields(std::string_view text, const ConfigFieldsInput& fields);

// Inside [collecte_threats.response], the first rule that the trimmed line
// meets decides: begins with "enabled" (the whole word, or followed by
// anything but "_"), begins with "prevention_enabled", begins with
// "min_severity". Other lines go out unchanged.
std::string rewrite_active_response(std::string_view text, bool enabled, bool prevention,
                                    std::string_view min_severity);

struct ActiveResponseSettings {
  bool enabled = false;
  bool prevention_enabled = false;
  std::string min_severity = "critical";
};

// The three keys of [collecte_threats.response], compared whole; later lines win.
ActiveResponseSettings active_response_from_text(std::string_view text);
Json active_response_json(const ActiveResponseSettings& settings);

}  // namespace quorel
