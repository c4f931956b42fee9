#pragma once
// The host's uptime as the dashboard shows it: "{}j {}h {}m".
#include <filesystem>
#include <string>
#include <string_view>

namespace quorel {

// Days, hours and minutes of a number of seconds, each truncated toward
// zero (negative or NaN parts give 0, parts too large give the largest
// 64-bit value).
std::string format_uptime(double seconds);

// format_uptime of the first white-space-separated word of the uptime
// file's text; "unknown" when that text is not UTF-8, has no word, or its
// first word is not a decimal number.
std::string uptime_from_text(std::string_view text);

// uptime_from_text of the file; "unknown" when it cannot be read.
std::string read_uptime(const std::filesystem::path& proc_uptime);

}  // namespace quorel
