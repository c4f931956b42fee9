#include "common/agent/uptime.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/host/read_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

uint64_t saturating_u64(double v) {
  if (!(v > 0)) return 0;  // negative, zero and NaN
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

// A decimal number as a strict reader takes it: an optional sign, digits
// with an optional fraction and exponent, or inf, infinity and nan.
bool parse_decimal(std::string_view word, double& out) {
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    if (!word.empty() && word.front() == '-') return false;
  }
  if (word.empty() || word.find('(') != std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  if (end != word.data() + word.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small to hold: infinity or zero, as strtod rounds it.
    out = std::strtod(std::string(word).c_str(), nullptr);
    return true;
  }
  return ec == std::errc();
}

}  // namespace

std::string format_uptime(double s) {
  const uint64_t days = saturating_u64(s / 86400);
  const uint64_t hours = saturating_u64(std::fmod(s, 86400) / 3600);
  const uint64_t minutes = saturating_u64(std::fmod(s, 3600) / 60);
  return std::to_string(days) + "j " + std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::string uptime_from_text(std::string_view text) {
  if (!is_valid_utf8(text)) return "unknown";
  const std::string_view rest = trim_unicode_start(text);
  // The word ends where white space starts again.
  size_t end = 0;
  while (end < rest.size() && trim_unicode_start(rest.substr(end)).size() == rest.size() - end) {
    ++end;
    while (end < rest.size() && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80) ++end;
  }
  double seconds = 0;
  if (end == 0 || !parse_decimal(rest.substr(0, end), seconds)) return "unknown";
  return format_uptime(seconds);
}

std::string read_uptime(const std::filesystem::path& proc_uptime) {
  const auto text = read_whole_file(proc_uptime);
  return text ? uptime_from_text(*text) : "unknown";
}

}  // namespace quorel
