#pragma once
// The line-oriented reading shared by every configuration reader and editor.
// The file is never parsed as a structured document: each reader walks its
// lines, tracks the section it is in and picks out the keys it needs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

struct ConfigEntry {
  std::string key;
  std::string value;
};

// One trimmed line as a key and its value, or nothing for an empty line, a
// comment ("#" first) or a line without "=". The key is the trimmed text
// before the first "="; a value that starts with a double quote ends at the
// next one (the rest of the line is ignored), an unquoted value ends before
// the first "#". No escape sequence is interpreted.
std::optional<ConfigEntry> parse_config_line(std::string_view trimmed_line);

// The lines of a text, split at each line feed; a carriage return right
// before a line feed belongs to the line end. The text after the last line
// feed is a line when it is not empty. The views point into `text`.
std::vector<std::string_view> split_config_lines(std::string_view text);

// The line with Unicode white space removed at both ends (the line must be
// valid UTF-8, which every readable configuration is).
std::string_view trim_config_line(std::string_view line);

// True when the trimmed line opens a section; its name is the whole line.
inline bool is_section_header(std::string_view trimmed_line) {
  return !trimmed_line.empty() && trimmed_line.front() == '[';
}

// One line of a configuration text with the section it stands in: the
// whole trimmed header line that opened it, empty before the first header.
// A header line is its own section's first line.
struct ConfigLine {
  std::string_view raw;      // as read, untrimmed, without its line end
  std::string_view trimmed;  // Unicode white space removed at both ends
  std::string_view section;
  bool header = false;
};
std::vector<ConfigLine> config_lines(std::string_view text);

// An unsigned decimal integer: one optional leading "+", then only digits,
// at most 18446744073709551615. Anything else (empty, a sign "-", a unit,
// an exponent, blanks, overflow) reads as nothing.
std::optional<uint64_t> parse_config_unsigned(std::string_view value);

}  // namespace quorel
