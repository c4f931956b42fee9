/*
 * Cuts configuration text into lines, sections and key/value pairs without building a tree.
 * config_lines splits the text, trims each line and carries the last header forward; its readers
 * then hand the trimmed line to parse_config_line. ConfigLine holds views into the caller's text,
 * which must outlive them, while ConfigEntry owns copies.
 */
#include "common/config/config_line.hpp"

#include "common/text/utf8.hpp"

namespace quorel {

std::optional<ConfigEntry> parse_config_line(std::string_view line) {
  if (line.empty() || line.front() == '#') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  ConfigEntry entry;
  entry.key = std::string(trim_unicode(line.substr(0, eq)));
  const std::string_view rest = trim_unicode(line.substr(eq + 1));
  if (!rest.empty() && rest.front() == '"') {
    // Without a closing quote the rest of the line is the value, "#" included.
    const size_t close = rest.find('"', 1);
    entry.value = close == std::string_view::npos ? std::string(rest.substr(1))
                                                  : std::string(rest.substr(1, close - 1));
  } else {
    // With no "#", find gives npos and substr keeps everything. The second trim drops the blanks
    // before a comment: "5 # max" gives "5".
    entry.value = std::string(trim_unicode(rest.substr(0, rest.find('#'))));
  }
  return entry;
}

std::vector<std::string_view> split_config_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t end = lf;
    // On an empty line end equals start, and end - 1 would lie before this line.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::string_view trim_config_line(std::string_view line) { return trim_unicode(line); }

std::vector<ConfigLine> config_lines(std::string_view text) {
  std::vector<ConfigLine> out;
  std::string_view section;
  for (const auto raw : split_config_lines(text)) {
    ConfigLine line{raw, trim_unicode(raw), section, false};
    if (is_section_header(line.trimmed)) {
      section = line.trimmed;
      line.section = section;
      line.header = true;
    }
    out.push_back(line);
  }
  return out;
}

std::optional<uint64_t> parse_config_unsigned(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, as the product would wrap. After 1844674407370955161 a digit 5
    // still fits, a 6 does not.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace quorel
