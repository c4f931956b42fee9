#include "common/server/version_compare.hpp"

#include <charconv>

#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// The text as a number of digits 0-9 only, within 64 bits.
std::optional<uint64_t> version_number(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<VersionTriple> parse_version(std::string_view text) {
  // Text from a server may not be UTF-8; an invalid sequence cannot be part
  // of a version anyway, so it is repaired only to trim safely.
  const std::string repaired = repair_utf8(text);
  std::string_view rest = trim_unicode(repaired);
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  rest = rest.substr(0, rest.find_first_of("-+"));

  // A missing minor or patch reads as "0".
  std::string_view pieces[3] = {"", "0", "0"};
  for (int i = 0; i < 3; ++i) {
    const size_t dot = rest.find('.');
    pieces[i] = rest.substr(0, dot);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  const auto major = version_number(pieces[0]);
  const auto minor = version_number(pieces[1]);
  const auto patch = version_number(pieces[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return VersionTriple{*major, *minor, *patch};
}

bool is_newer(const VersionTriple& a, const VersionTriple& b) {
  if (a.major != b.major) return a.major > b.major;
  if (a.minor != b.minor) return a.minor > b.minor;
  return a.patch > b.patch;
}

}  // namespace quorel
